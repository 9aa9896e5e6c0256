// Dropout correction cost per PAL frame with 50 dropouts in each field.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dropout/dropout_corrector.h"
#include "pal_fixture.h"

namespace {

using tsr::bench::palParameters;
using tsr::decoders::SourceField;
using tsr::dropout::DropoutCorrectionStats;
using tsr::dropout::DropoutCorrector;
using tsr::dropout::ExtraSourceFrame;

// Builds one field of random samples. The generator comes in by reference, so successive calls
// carry on its sequence and give different fields, while the caller's fixed seed repeats the same
// set on the next run.
SourceField palField(const tsr::metadata::VideoParameters& vp, bool isFirst, std::mt19937& rng) {
    SourceField f;
    f.field.isFirstField = isFirst;
    f.field.vitsMetrics.bPSNR = 35.0;
    f.data.resize(static_cast<size_t>(vp.fieldWidth) * vp.fieldHeight);
    std::uniform_int_distribution<int> sample(16000, 54000);
    for (auto& v : f.data) v = static_cast<uint16_t>(sample(rng));
    // Dropouts of 4 to 120 samples anywhere on the active lines, a few reaching into the burst.
    std::uniform_int_distribution<int> line(23, 309), start(90, 1100), length(4, 120);
    for (int i = 0; i < 50; ++i) {
        // Drawn into a variable because both ends of the dropout need it: a start of 200 and a
        // length of 30 give 200 to 230.
        const int s = start(rng);
        f.field.dropOuts.append(s, s + length(rng), line(rng));
    }
    return f;
}

void BM_CorrectPalFrame(benchmark::State& state) {
    const auto vp = palParameters();
    const bool intraField = state.range(0) != 0;
    const int extraCount = static_cast<int>(state.range(1));
    std::mt19937 rng(1);
    // Both fields are built once, outside the timed loop, and are not refilled between iterations,
    // so samples that a call changes stay changed for the next one.
    SourceField first = palField(vp, true, rng);
    SourceField second = palField(vp, false, rng);
    std::vector<ExtraSourceFrame> extras;
    for (int i = 0; i < extraCount; ++i)
        extras.push_back({palField(vp, true, rng), palField(vp, false, rng), vp, 30.0 + i});

    DropoutCorrector corrector(vp);
    // One object serves all iterations, and the counter below divides its total by their number.
    // For scale, the two fields of a frame list 2 * 50 = 100 dropouts.
    DropoutCorrectionStats stats;
    for (auto _ : state) {
        corrector.correctFrame(first, second, extras, false, intraField, &stats);
        benchmark::DoNotOptimize(first.data.data());
        benchmark::DoNotOptimize(second.data.data());
    }
    state.counters["corrected/frame"] =
        benchmark::Counter(static_cast<double>(stats.corrected) / state.iterations());
}
BENCHMARK(BM_CorrectPalFrame)
    ->ArgNames({"intra", "extras"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
