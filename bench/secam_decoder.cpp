// Decodes one SECAM frame per iteration; items per second are frames per second. With 2 threads
// every thread owns its own decoder instance, as the decoder handle's workers do, and the rate is
// the sum over both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "synth/synth.h"

namespace {

using tsr::decoders::SourceField;

const tsr::synth::Capture& capture() {
    static const tsr::synth::Capture c = [] {
        tsr::synth::Options options;
        options.standard = tsr::synth::Standard::Secam;
        options.pattern = tsr::synth::Pattern::Moving;
        options.frames = 1;
        options.keepTruth = false;
        return tsr::synth::generate(options);
    }();
    return c;
}

void decodeSecam(benchmark::State& state) {
    const tsr::synth::Capture& c = capture();
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(TSR_DEC_SECAM, {});
    if (!decoder || !decoder->configure(c.metadata.getVideoParameters())) {
        state.SkipWithError("decoder not configured");
        return;
    }
    const size_t length = c.samples.size() / 2;
    std::vector<SourceField> fields(2);
    for (size_t f = 0; f < 2; ++f) {
        fields[f].field = c.metadata.getField(static_cast<int32_t>(f) + 1);
        fields[f].data.assign(c.samples.begin() + f * length, c.samples.begin() + (f + 1) * length);
    }
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        decoder->decodeFrames(fields, 0, 2, frames);
        benchmark::DoNotOptimize(frames[0].y.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(decodeSecam)->Name("secam")->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Generate outside the timed runs (the synthesiser is not thread-safe to start twice).
    capture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
