#include <benchmark/benchmark.h>

#include "synth/synth.h"

// Time to encode one frame of a synthetic capture (two fields with truth), per standard and pattern.
static void BM_GenerateFrame(benchmark::State& state) {
    tsr::synth::Options options;
    options.standard = static_cast<tsr::synth::Standard>(state.range(0));
    options.pattern = static_cast<tsr::synth::Pattern>(state.range(1));
    options.frames = 1;
    for (auto _ : state) benchmark::DoNotOptimize(tsr::synth::generate(options));
    state.SetLabel(std::string(tsr::synth::standardName(options.standard)) + " " +
                   tsr::synth::patternName(options.pattern));
}
BENCHMARK(BM_GenerateFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 4}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
