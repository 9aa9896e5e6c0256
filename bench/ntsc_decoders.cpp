// NTSC comb decoders: one frame per call, as the decode path asks for it, with one decoder
// instance per worker thread. Frames are decoded in order, as a whole capture is: a 3-D decoder
// then finds its neighbours of the call before already loaded.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::decoders::SourceField;

constexpr int32_t kFrames = 12;

const tsr::synth::Capture& movingScene() {
    static const tsr::synth::Capture capture = [] {
        tsr::synth::Options options;
        options.standard = tsr::synth::Standard::Ntsc;
        options.pattern = tsr::synth::Pattern::Moving;
        options.frames = kFrames;
        options.noiseIre = 2.0;
        return tsr::synth::generate(options);
    }();
    return capture;
}

// The fields of frame `frame` with `behind` frames before it and `ahead` after, two fields each.
std::vector<SourceField> frameFields(int32_t frame, int32_t behind, int32_t ahead) {
    const tsr::synth::Capture& capture = movingScene();
    const auto& p = capture.metadata.getVideoParameters();
    const size_t fieldLength = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    std::vector<SourceField> fields;
    for (int32_t i = 2 * (frame - behind); i < 2 * (frame + 1 + ahead); ++i) {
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
    if (!decoder || !decoder->configure(movingScene().metadata.getVideoParameters())) {
        state.SkipWithError("decoder not built");
        return;
    }
    const int32_t behind = decoder->getLookBehind();
    const int32_t ahead = decoder->getLookAhead();
    std::vector<std::vector<SourceField>> frames;
    for (int32_t frame = behind; frame + ahead < kFrames; ++frame) frames.push_back(frameFields(frame, behind, ahead));
    std::vector<tsr::output::ComponentFrame> out;
    size_t next = 0;
    for (auto _ : state) {
        decoder->decodeFrames(frames[next], 2 * behind, 2 * behind + 2, out);
        benchmark::DoNotOptimize(out.front().u.data());
        next = (next + 1) % frames.size();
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
