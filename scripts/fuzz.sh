#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, writes
# their seed corpora with the generator, and runs each target for SECONDS seconds (60 by default).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets: json_sidecar sqlite_sidecar meta_sidecar cvbs_samples thresholds_file (all by default).
# The corpus grows in build-fuzz/corpus/TARGET; an input that fails is written to
# build-fuzz/findings/TARGET/ and the script fails: fix the library, then commit the input to
# tests/fuzz/regressions/TARGET/, where the ordinary test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_sidecar sqlite_sidecar meta_sidecar cvbs_samples thresholds_file)
jobs=$(nproc 2>/dev/null || echo 2)
dir=build-fuzz

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTSR_FUZZ=ON -DTSR_SANITIZE=address,undefined -DTSR_BUILD_TESTS=OFF -DTSR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$jobs" --target tsr-fuzz-seeds "${targets[@]/#/tsr_fuzz_}"

rm -rf "$dir/seeds"
"$dir/fuzz/tsr-fuzz-seeds" "$dir/seeds"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
failed=()
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds} s"
  mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
  # A single allocation or a resident size past 2 GB is a finding: an open must bound its memory.
  if ! "$dir/fuzz/tsr_fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 \
      "$dir/corpus/$target" "$dir/seeds/$target" "tests/fuzz/regressions/$target" 2>"$dir/$target.log"; then
    failed+=("$target")
    tail -n 40 "$dir/$target.log"
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$dir/$target.log" | tr '\n' ' '
    echo
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings for ${failed[*]} in $dir/findings/" >&2
  exit 1
fi
