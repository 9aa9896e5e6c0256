// NTSC comb decoders: one frame per call, as the decode path asks for it, with one decoder
// instance per worker thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "ntsc_scene.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::decoders::SourceField;

void BM_NtscDecodeFrame(benchmark::State& state) {
    const auto kind = static_cast<int32_t>(state.range(0));
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(kind, {});
    if (!decoder || !decoder->configure(tsr::bench::ntscScene().metadata.getVideoParameters())) {
        state.SkipWithError("decoder not built");
        return;
    }
    tsr::bench::decodeSceneFrame(state, *decoder);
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
