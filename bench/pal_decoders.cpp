// Decodes one PAL frame per iteration with each PAL kind; items per second are frames per second.
// With 2 threads every thread owns its own decoder instance, as the decoder handle's workers do,
// and the rate is the sum over both. The "/consecutive" runs decode the frames of a short capture
// in order on one instance, as a worker takes them, where Transform PAL 3-D reuses the spectra
// the frame two before left; the others repeat one frame, which it never can.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "synth/synth.h"

namespace {

using tsr::decoders::SourceField;

tsr::synth::Capture movingPal(int32_t frames) {
    tsr::synth::Options options;
    options.standard = tsr::synth::Standard::Pal;
    options.pattern = tsr::synth::Pattern::Moving;
    options.frames = frames;
    return tsr::synth::generate(options);
}

const tsr::synth::Capture& capture() {
    static const tsr::synth::Capture c = movingPal(1);
    return c;
}

const tsr::synth::Capture& sequence() {
    static const tsr::synth::Capture c = movingPal(8);
    return c;
}

// Frame `frame` (0-based) of the sequence with its neighbours; black beyond the capture.
void loadSequenceFrame(const tsr::decoders::Decoder& decoder, int32_t frame, std::vector<SourceField>& fields,
                       int32_t& start) {
    const tsr::synth::Capture& c = sequence();
    const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
    const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    const int32_t captureFields = static_cast<int32_t>(c.samples.size() / length);
    start = 2 * decoder.getLookBehind();
    fields.resize(static_cast<size_t>(start + 2 + 2 * decoder.getLookAhead()));
    for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
        const int32_t source = 2 * frame - start + i;
        if (source < 0 || source >= captureFields) {
            fields[i].data.assign(length, static_cast<uint16_t>(p.black16bIre));
        } else {
            fields[i].data.assign(c.samples.begin() + source * length, c.samples.begin() + (source + 1) * length);
        }
    }
}

// The frame's two fields, with black look-behind and look-ahead fields as loadFields makes them.
std::vector<SourceField> fieldsFor(const tsr::decoders::Decoder& decoder, int32_t& start) {
    const tsr::synth::Capture& c = capture();
    const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
    const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    start = 2 * decoder.getLookBehind();
    std::vector<SourceField> fields(static_cast<size_t>(start + 2 + 2 * decoder.getLookAhead()));
    for (SourceField& field : fields) field.data.assign(length, static_cast<uint16_t>(p.black16bIre));
    for (size_t f = 0; f < 2; ++f) {
        fields[start + f].data.assign(c.samples.begin() + f * length, c.samples.begin() + (f + 1) * length);
    }
    return fields;
}

void decodePal(benchmark::State& state, int32_t kind) {
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(kind, {});
    if (!decoder || !decoder->configure(capture().metadata.getVideoParameters())) {
        state.SkipWithError("decoder not configured");
        return;
    }
    int32_t start = 0;
    const std::vector<SourceField> fields = fieldsFor(*decoder, start);
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        decoder->decodeFrames(fields, start, start + 2, frames);
        benchmark::DoNotOptimize(frames[0].y.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void decodeConsecutive(benchmark::State& state, int32_t kind) {
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(kind, {});
    if (!decoder || !decoder->configure(sequence().metadata.getVideoParameters())) {
        state.SkipWithError("decoder not configured");
        return;
    }
    const int32_t frames = sequence().metadata.getNumberOfFrames();
    std::vector<SourceField> fields;
    std::vector<tsr::output::ComponentFrame> output;
    int32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int32_t start = 0;
        loadSequenceFrame(*decoder, frame, fields, start);
        frame = (frame + 1) % frames;
        state.ResumeTiming();
        decoder->decodeFrames(fields, start, start + 2, output);
        benchmark::DoNotOptimize(output[0].y.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void registerKinds() {
    for (const int32_t kind : {TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D}) {
        benchmark::RegisterBenchmark(tsr_decoder_kind_name(kind),
                                     [kind](benchmark::State& state) { decodePal(state, kind); })
            ->Threads(1)
            ->Threads(2)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("transform3d/consecutive",
                                 [](benchmark::State& state) { decodeConsecutive(state, TSR_DEC_TRANSFORM3D); })
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // Generate outside the timed runs (the synthesiser is not thread-safe to start twice).
    capture();
    sequence();
    registerKinds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
