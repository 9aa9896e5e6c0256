// NTSC comb decoders: one frame per call, as the decode path asks for it, with one decoder
// instance per worker thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::decoders::SourceField;

// Three frames of the moving test scene: the middle one is decoded, the others are its
// look-behind and look-ahead.
const tsr::synth::Capture& scene() {
    static const tsr::synth::Capture capture = [] {
        tsr::synth::Options options;
        options.standard = tsr::synth::Standard::Ntsc;
        options.pattern = tsr::synth::Pattern::Moving;
        options.frames = 3;
        return tsr::synth::generate(options);
    }();
    return capture;
}

std::vector<SourceField> sceneFields(int32_t lookBehind, int32_t lookAhead) {
    const tsr::synth::Capture& capture = scene();
    const auto& p = capture.metadata.getVideoParameters();
    const size_t fieldLength = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    std::vector<SourceField> fields;
    for (int32_t i = 2 - 2 * lookBehind; i < 4 + 2 * lookAhead; ++i) {
        SourceField field;
        field.field = capture.metadata.getField(i + 1);
        const auto begin = capture.samples.begin() + static_cast<std::ptrdiff_t>(fieldLength * i);
        field.data.assign(begin, begin + static_cast<std::ptrdiff_t>(fieldLength));
        fields.push_back(std::move(field));
    }
    return fields;
}

void BM_NtscDecodeFrame(benchmark::State& state) {
    const auto kind = static_cast<int32_t>(state.range(0));
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(kind, {});
    if (!decoder || !decoder->configure(scene().metadata.getVideoParameters())) {
        state.SkipWithError("decoder not built");
        return;
    }
    const int32_t behind = decoder->getLookBehind();
    const std::vector<SourceField> fields = sceneFields(behind, decoder->getLookAhead());
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        decoder->decodeFrames(fields, 2 * behind, 2 * behind + 2, frames);
        benchmark::DoNotOptimize(frames.front().u.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NtscDecodeFrame)
    ->ArgName("kind")
    ->Arg(TSR_DEC_NTSC1D)
    ->Arg(TSR_DEC_NTSC2D)
    ->Arg(TSR_DEC_NTSC3D)
    ->Arg(TSR_DEC_NTSC3D_NOADAPT)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
