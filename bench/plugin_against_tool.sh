#!/usr/bin/env bash
# Frame rate of decode_4fsc_video under `vspipe -r 2` against `tessaro-decode --threads 2`: the
# same 200-frame synthetic capture, decoder, active window (the plugin's standard one) and float
# format (yuv444ps), both written to /dev/null. Runs alternate between the two; medians are shown,
# of the frame rate and of the CPU time per frame.
#
# Usage: bench/plugin_against_tool.sh [BUILD_DIR [REPETITIONS]]
# Needs tessaro-synth, tessaro-decode, the plugin and libtessaro in BUILD_DIR (default build), and
# vspipe in .deps/vsenv (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
repetitions=${2:-3}
vspipe=$root/.deps/vsenv/bin/vspipe
python=$root/.deps/vsenv/bin/python
plugin=$build/plugin/libtessaro_vs.so
library=$build/lib/libtessaro.so
for needed in "$vspipe" "$build/tools/tessaro-synth" "$build/tools/tessaro-decode" "$plugin" "$library"; do
  [ -e "$needed" ] || { echo "missing $needed: build the project and run scripts/setup.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/decode.vpy" <<'EOF'
import vapoursynth as vs
core = vs.core
core.std.LoadPlugin(plugin)
core.analog.decode_4fsc_video(capture, decoder=decoder, color_family='yuv').set_output()
EOF

# The plugin's standard window in the capture's own rows, as the tool's decoder options.
cat >"$work/window.py" <<'EOF'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
video = ctypes.c_void_p()
if lib.tsr_video_open_composite(sys.argv[2].encode(), None, None, ctypes.byref(video)) != 0:
    sys.exit("cannot open " + sys.argv[2])
def convert(function, value):
    out = ctypes.c_int32()
    function(video, value, ctypes.byref(out))
    return out.value
first_sample, last_sample, first_line, last_line = map(int, sys.argv[3:7])
print(f"--set first_active_sample={convert(lib.tsr_video_standard_sample_to_row_sample, first_sample)}",
      f"--set last_active_sample={convert(lib.tsr_video_standard_sample_to_row_sample, last_sample)}",
      f"--set first_active_frame_line={convert(lib.tsr_video_signal_line_to_frame_line, first_line)}",
      f"--set last_active_frame_line={convert(lib.tsr_video_signal_line_to_frame_line, last_line)}")
lib.tsr_video_free(video)
EOF

frames=200
declare -A window=([pal]="0 947 23 623" [ntsc]="0 767 283 263")
for standard in pal ntsc; do
  "$build/tools/tessaro-synth" --standard "$standard" --pattern moving --frames "$frames" "$work/$standard" >/dev/null
done

# Runs a command with its output discarded and sets wall and cpu to the seconds it took (CPU:
# user and system). On a loaded machine the CPU time per frame is the steadier comparison.
measure() {
  local TIMEFORMAT='%R %U %S' user system
  if ! { time "$@" >/dev/null 2>"$work/stderr"; } 2>"$work/time"; then
    cat "$work/stderr" >&2
    exit 1
  fi
  read -r wall user system <"$work/time"
  cpu=$(echo "$user + $system" | bc)
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

printf '%-12s %14s %16s %9s %15s %17s\n' decoder "tool frames/s" "plugin frames/s" "plugin %" \
  "tool CPU ms/fr" "plugin CPU ms/fr"
for pair in transform2d:pal transform3d:pal ntsc2d:ntsc ntsc3d:ntsc; do
  decoder=${pair%%:*}
  standard=${pair##*:}
  capture=$work/$standard.tbc
  # shellcheck disable=SC2086 # the window is a list of words
  options_text=$("$python" "$work/window.py" "$library" "$capture" ${window[$standard]})
  read -r -a options <<<"$options_text"
  tool_wall=() tool_cpu=() plugin_wall=() plugin_cpu=()
  for ((r = 0; r < repetitions; r++)); do
    measure "$build/tools/tessaro-decode" --quiet --threads 2 --decoder "$decoder" --output-format yuv444ps \
      "${options[@]}" "$capture" /dev/null
    tool_wall+=("$wall") tool_cpu+=("$cpu")
    measure "$vspipe" -r 2 -a "plugin=$plugin" -a "capture=$capture" -a "decoder=$decoder" "$work/decode.vpy" /dev/null
    plugin_wall+=("$wall") plugin_cpu+=("$cpu")
  done
  tool_fps=$(echo "scale=1; $frames / $(median "${tool_wall[@]}")" | bc)
  plugin_fps=$(echo "scale=1; $frames / $(median "${plugin_wall[@]}")" | bc)
  printf '%-12s %14s %16s %9s %15s %17s\n' "$decoder" "$tool_fps" "$plugin_fps" \
    "$(echo "scale=0; 100 * $plugin_fps / $tool_fps" | bc)" \
    "$(echo "scale=1; 1000 * $(median "${tool_cpu[@]}") / $frames" | bc)" \
    "$(echo "scale=1; 1000 * $(median "${plugin_cpu[@]}") / $frames" | bc)"
done
