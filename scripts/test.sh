#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then runs the handle, decode, dropout, plugin,
# inference and hostile-input tests (the fuzz regression corpus among them) again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrent decode, inference and ZEL tests under
# ThreadSanitizer, and each fuzz target for a short while (TSR_FUZZ_SECONDS, 20 by default; 0 skips)
# when clang is installed. The sanitizer builds use clang where it is installed: it builds them in a
# third of GCC's time, and the plain build keeps the code checked by GCC.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

compilers=()
command -v clang++ >/dev/null 2>&1 && compilers=(CC=clang CXX=clang++)

sanitized() {  # build dir, sanitizers, ctest label regex, tests to leave out, test programs...
  local dir=$1 sanitize=$2 labels=$3 exclude=$4
  shift 4
  env "${compilers[@]}" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSR_SANITIZE="$sanitize" \
    -DTSR_BUILD_BENCHMARKS=OFF
  cmake --build "$dir" -j"$jobs" --target "$@"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -L "$labels" -E "$exclude"
}

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
# vspipe's Python is not instrumented, so its end-to-end test runs in the plain build only. The
# quality tables and the plugin's concurrent zel3d requests run for minutes here on code that the
# ZEL decoder tests (zel3d's own concurrent requests among them) already run.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  sanitized build-asan address,undefined '^(api|decode|dropout|plugin|nn|hostile|zel)$' \
  '^Vspipe\.|^ZelQuality|^Kinds/ParallelFramesTest\..*/zel3d( |$)' \
  tessaro_vs tsr_test_api tsr_test_decode tsr_test_dropout tsr_test_plugin tsr_test_nn tsr_test_hostile tsr_test_zel

echo "== ThreadSanitizer"
# The OpenMP runtime is not instrumented: its threads would be reported as racing, so the engine runs on one
# OpenMP thread here and the tests that compare OpenMP thread counts stay out (the engine's own
# threads, the FFT plan cache among them, are still checked); its quality tables are single-threaded.
# The sanitizer's own background thread would spoil the count of the runtime's threads. The engine
# suites that start no thread of their own, and the quality tables, have nothing to race here.
OMP_NUM_THREADS=1 TSAN_OPTIONS=halt_on_error=1 \
  sanitized build-tsan thread '^(decode|nn|zel)$' \
  'DependOnTheThreadCount|Quality|^NnSessionOptions\.IntraOpThreadCountsAreHonoured$|^Zel(Holographic|Refine|Sequence|Lockin|Carrier|Noise|Operators|SymmetricBand|RealCaptures|Engine|Colour|Motion)\.|^Zel3dDecoder\.' \
  tsr_test_decode tsr_test_nn tsr_test_zel

fuzz_seconds=${TSR_FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ] && command -v clang++ >/dev/null 2>&1; then
  echo "== Fuzzing, ${fuzz_seconds} s per target"
  scripts/fuzz.sh "$fuzz_seconds"
fi
