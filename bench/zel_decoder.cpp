// zel2d end to end on one PAL and one NTSC frame (SourceField samples in, component frame out),
// with 1 and 2 OpenMP threads inside the decode; items per second are frames per second.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "synth/synth.h"

namespace {

using tsr::decoders::SourceField;
using tsr::synth::Standard;

// Both captures are generated on the first call, whichever standard is asked for, and kept for the
// rest of the process. Callers fetch their capture before the timed loop, so generation is not
// measured. Anything other than Pal selects the second entry.
const tsr::synth::Capture& capture(Standard standard) {
    static const tsr::synth::Capture captures[2] = {[] {
                                                         tsr::synth::Options options;
                                                         options.standard = Standard::Pal;
                                                         options.pattern = tsr::synth::Pattern::Moving;
                                                         options.frames = 1;
                                                         return tsr::synth::generate(options);
                                                     }(),
                                                     [] {
                                                         tsr::synth::Options options;
                                                         options.standard = Standard::Ntsc;
                                                         options.pattern = tsr::synth::Pattern::Moving;
                                                         options.frames = 1;
                                                         return tsr::synth::generate(options);
                                                     }()};
    return captures[standard == Standard::Pal ? 0 : 1];
}

void decodeZel(benchmark::State& state, Standard standard) {
    // The benchmark argument is the OpenMP thread count; the setting persists between runs, so
    // each run sets its own.
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const tsr::synth::Capture& c = capture(standard);
    const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(TSR_DEC_ZEL2D, {});
    if (!decoder || !decoder->configure(p)) {
        state.SkipWithError("decoder not configured");
        return;
    }
    // The capture stores its fields back to back, so field f covers samples f * length up to (f +
    // 1) * length. With 1135 by 313 samples, the second field starts at 355255.
    const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    std::vector<SourceField> fields(2);
    // Just the samples are filled in; the rest of each SourceField keeps its defaults.
    for (size_t f = 0; f < 2; ++f)
        fields[f].data.assign(c.samples.begin() + f * length, c.samples.begin() + (f + 1) * length);
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        // The bounds 0 and 2 cover both fields, which make the one frame read as frames[0].
        decoder->decodeFrames(fields, 0, 2, frames);
        benchmark::DoNotOptimize(frames[0].y.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is needed here: the library's default is the main thread's CPU time, which would
// leave out work done by the second OpenMP thread.
BENCHMARK_CAPTURE(decodeZel, pal, Standard::Pal)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeZel, ntsc, Standard::Ntsc)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
