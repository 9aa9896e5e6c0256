// Decodes one PAL frame per iteration; items per second are frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "decoders/mono_decoder.h"
#include "metadata/core.h"
#include "pal_fixture.h"

namespace {

using tsr::bench::palParameters;

// Makes the two fields of one frame from a formula rather than a generator, so the input is the
// same on any machine.
std::vector<tsr::decoders::SourceField> palFields() {
    const tsr::metadata::VideoParameters p = palParameters();
    std::vector<tsr::decoders::SourceField> fields(2);
    for (size_t f = 0; f < fields.size(); ++f) {
        fields[f].data.resize(static_cast<size_t>(p.fieldWidth) * p.fieldHeight);
        for (size_t i = 0; i < fields[f].data.size(); ++i) {
            // Stays within 20000 to 39999, so the cast loses nothing. The large step makes
            // neighbours differ widely: samples 0, 1 and 2 of the first field are 20000, 27919 and
            // 35838, and the second field's are 31 higher.
            fields[f].data[i] = static_cast<uint16_t>(20000 + (i * 7919 + f * 31) % 20000);
        }
    }
    return fields;
}

// Argument: luma noise-reduction level in IRE (0 = off).
void decodeMono(benchmark::State& state) {
    tsr::decoders::mono::MonoDecoder decoder({static_cast<double>(state.range(0)), {}});
    decoder.configure(palParameters());
    const std::vector<tsr::decoders::SourceField> fields = palFields();
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        // Fields 0 and 1, the end being exclusive, make one frame, so iterations can be reported
        // as items.
        decoder.decodeFrames(fields, 0, 2, frames);
        benchmark::DoNotOptimize(frames[0].y.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(decodeMono)->Arg(0)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
