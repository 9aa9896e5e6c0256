#!/usr/bin/env bash
# MD5 of tessaro-decode's output for every decoder that needs no model and every output format,
# on small generator captures: one line each. Run it before and after a change that must not move
# a single output bit, and diff the two listings.
#
# Usage: bench/output_checksums.sh [BUILD_DIR]   (default build; needs tessaro-decode and tessaro-synth)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for needed in "$build/tools/tessaro-synth" "$build/tools/tessaro-decode"; do
  [ -x "$needed" ] || { echo "missing $needed: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for standard in pal ntsc secam; do
  "$build/tools/tessaro-synth" --standard "$standard" --pattern moving --frames 6 --noise 2 \
    "$work/$standard" >/dev/null
done

formats=(yuv444p16 yuv444ps rgb48 rgbs gray16 grays)
# standard:decoder:extra options
runs=(pal:mono: pal:mono:--luma-nr=3 ntsc:mono: pal:pal2d: pal:pal2d:--luma-nr=3 pal:transform2d:
  pal:transform3d: pal:transform3d:--luma-nr=3 ntsc:ntsc1d: ntsc:ntsc2d: ntsc:ntsc3d: ntsc:ntsc3dnoadapt:
  ntsc:ntsc2d:--chroma-nr=3 secam:secam: ntsc:zel2d:)
for run in "${runs[@]}"; do
  IFS=: read -r standard decoder extra <<<"$run"
  list=("${formats[@]}")
  # SECAM decodes to line-sequential chroma or grey only.
  [ "$standard" = secam ] && list=(gray16 grays yuv440p16 yuv440ps)
  for format in "${list[@]}"; do
    args=(--quiet --threads 2 --decoder "$decoder" --output-format "$format")
    [ -n "$extra" ] && args+=("$extra")
    sum=$("$build/tools/tessaro-decode" "${args[@]}" "$work/$standard.tbc" - | md5sum) || sum=failed
    printf '%-6s %-14s %-12s %-10s %s\n' "$standard" "$decoder" "${extra:--}" "$format" "${sum%% *}"
  done
done
