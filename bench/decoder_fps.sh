#!/usr/bin/env bash
# End-to-end frame rate of every decoder that needs no model: `tessaro-decode --threads 2` on
# 200-frame generator captures (moving pattern), output to /dev/null. One line per decoder with
# the median frame rate, the median CPU time (user + system) per frame, which is the steadier
# figure on a shared machine, and the peak resident memory.
#
# Usage: bench/decoder_fps.sh [-b BUILD_DIR] [-r REPETITIONS] [-f OUTPUT_FORMAT] [DECODER...]
#   DECODER is one of the names below (mono-pal, mono-ntsc, pal2d, ...); default all of them.
#   The build directory (default build-bench) is configured as Release and the two tools built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
repetitions=3
format=yuv444p16
while getopts b:r:f: flag; do
  case $flag in
    b) build=$OPTARG ;;
    r) repetitions=$OPTARG ;;
    f) format=$OPTARG ;;
    *) sed -n '2,9p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# name:standard:decoder
all=(mono-pal:pal:mono mono-ntsc:ntsc:mono pal2d:pal:pal2d transform2d:pal:transform2d
  transform3d:pal:transform3d ntsc1d:ntsc:ntsc1d ntsc2d:ntsc:ntsc2d ntsc3d:ntsc:ntsc3d
  secam:secam:secam zel2d:ntsc:zel2d zel3d:ntsc:zel3d zel2d-pal:pal:zel2d zel3d-pal:pal:zel3d)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]%%:*}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSR_BUILD_TESTS=OFF \
    -DTSR_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  { echo "$build is not a Release build" >&2; exit 1; }
cmake --build "$build" -j2 --target tessaro-decode tessaro-synth >/dev/null
tool=$build/tools/tessaro-decode

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=200
for standard in pal ntsc secam; do
  "$build/tools/tessaro-synth" --standard "$standard" --pattern moving --frames "$frames" "$work/$standard" >/dev/null
done

# Decodes once; sets wall and cpu (seconds) and rss (KiB).
measure() {
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    return 1
  fi
  read -r wall user system rss <"$work/time"
  cpu=$(echo "$user + $system" | bc)
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

printf '%-12s %10s %12s %12s   (%s, %d frames, median of %d)\n' decoder frames/s "CPU ms/fr" "peak MiB" \
  "$format" "$frames" "$repetitions"
for name in "${wanted[@]}"; do
  entry=
  for candidate in "${all[@]}"; do [ "${candidate%%:*}" = "$name" ] && entry=$candidate; done
  [ -n "$entry" ] || { echo "unknown decoder $name; known: ${all[*]%%:*}" >&2; exit 2; }
  IFS=: read -r _ standard decoder <<<"$entry"
  options=(--quiet --threads 2 --decoder "$decoder" --output-format "$format")
  [ "$standard" = secam ] && [ "$format" = yuv444p16 ] && options+=(--output-format yuv440p16)
  walls=() cpus=() rsses=()
  for ((r = 0; r < repetitions; r++)); do
    if ! measure "$tool" "${options[@]}" "$work/$standard.tbc" /dev/null; then
      printf '%-12s %10s\n' "$name" "failed"
      continue 2
    fi
    walls+=("$wall") cpus+=("$cpu") rsses+=("$rss")
  done
  printf '%-12s %10s %12s %12s\n' "$name" \
    "$(echo "scale=1; $frames / $(median "${walls[@]}")" | bc)" \
    "$(echo "scale=2; 1000 * $(median "${cpus[@]}") / $frames" | bc)" \
    "$(echo "scale=1; $(median "${rsses[@]}") / 1024" | bc)"
done
