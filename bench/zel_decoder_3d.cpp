// zel3d on the moving scene, PAL and NTSC, with 1 and 2 OpenMP threads: one frame end to end (its
// window of six fields in, two of them new to the decoder, one component frame out; items per
// second are frames per second), and the pieces a window decode spends its time on, each run as
// often as one window runs it.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <time.h>
#include <memory>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "decoders/zel_input.h"
#include "engine/engine.h"
#include "engine/holographic_init.h"
#include "engine/motion.h"
#include "engine/sequence.h"
#include "engine/temporal.h"
#include "engine/variational.h"
#include "synth/synth.h"

namespace {

using tsr::synth::Standard;

constexpr int kFields = 6;
// Two more fields, so that frame after frame a decoder meets two new fields per window.
constexpr int kCaptureFields = kFields + 2;

const tsr::synth::Capture& capture(Standard standard) {
    static const auto make = [](Standard s) {
        tsr::synth::Options options;
        options.standard = s;
        options.pattern = tsr::synth::Pattern::Moving;
        options.frames = kCaptureFields / 2;
        options.keepTruth = false;
        return tsr::synth::generate(options);
    };
    static const tsr::synth::Capture captures[2] = {make(Standard::Pal), make(Standard::Ntsc)};
    return captures[standard == Standard::Pal ? 0 : 1];
}

std::vector<tsr::decoders::SourceField> sourceFields(const tsr::synth::Capture& c) {
    const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
    const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    std::vector<tsr::decoders::SourceField> fields(kCaptureFields);
    for (size_t f = 0; f < fields.size(); ++f)
        fields[f].data.assign(c.samples.begin() + f * length, c.samples.begin() + (f + 1) * length);
    return fields;
}

// The window's observations and initialisations, as a decode makes them.
struct Window {
    zel::FieldGeometry geometry;
    zel::ZelConfig config;
    std::vector<zel::FieldObs> observations;
    std::vector<zel::DecodedField> inits;
};

const Window& window(Standard standard) {
    static const auto make = [](Standard s) {
        const tsr::synth::Capture& c = capture(s);
        const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
        Window w;
        w.geometry = tsr::decoders::zel::fieldGeometry(p, *tsr::decoders::zel::engineSystem(p.system));
        w.config.pal = s != Standard::Ntsc;
        zel::Fft2d fft;
        const std::vector<tsr::decoders::SourceField> fields = sourceFields(c);
        for (const tsr::decoders::SourceField& f : std::vector(fields.begin(), fields.begin() + kFields)) {
            const zel::FieldInput input{tsr::decoders::zel::fieldToIre(f.data, p), w.observations.size() % 2 == 0};
            w.observations.push_back(zel::PrepareFieldObs(input, w.geometry, w.config,
                                                          static_cast<int32_t>(w.observations.size() % 2)));
            zel::HoloInit h = zel::HolographicInit(w.observations.back().composite, w.observations.back().carrier,
                                                   w.geometry, w.config, fft);
            w.inits.push_back({std::move(h.luma), std::move(h.chroma)});
        }
        return w;
    };
    static const Window windows[2] = {make(Standard::Pal), make(Standard::Ntsc)};
    return windows[standard == Standard::Pal ? 0 : 1];
}

// Reports CPU time per item beside the wall-clock rate: the machine is shared.
class CpuClock {
public:
    CpuClock() { clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start_); }
    double seconds() const {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec - start_.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec - start_.tv_nsec);
    }

private:
    timespec start_{};
};

void finish(benchmark::State& state, const CpuClock& clock) {
    state.SetItemsProcessed(state.iterations());
    state.counters["cpu_ms_per_item"] = 1e3 * clock.seconds() / static_cast<double>(state.iterations());
}

void decodeFrame(benchmark::State& state, Standard standard) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const tsr::synth::Capture& c = capture(standard);
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(TSR_DEC_ZEL3D, {});
    if (!decoder || !decoder->configure(c.metadata.getVideoParameters())) {
        state.SkipWithError("decoder not configured");
        return;
    }
    // Two windows a frame apart, in turn: like consecutive frames, each shares four of its six
    // fields with the window before (which the decoder keeps prepared).
    const std::vector<tsr::decoders::SourceField> fields = sourceFields(c);
    const std::vector<tsr::decoders::SourceField> windows[2] = {{fields.begin(), fields.begin() + kFields},
                                                                {fields.begin() + 2, fields.end()}};
    std::vector<tsr::output::ComponentFrame> frames;
    const CpuClock clock;
    int turn = 0;
    for (auto _ : state) {
        decoder->decodeFrames(windows[turn], 2, 4, frames);
        turn ^= 1;
        benchmark::DoNotOptimize(frames[0].y.data());
    }
    finish(state, clock);
}

// Holographic initialisation of the six fields.
void initialise(benchmark::State& state, Standard standard) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const Window& w = window(standard);
    zel::Fft2d fft;
    const CpuClock clock;
    for (auto _ : state)
        for (const zel::FieldObs& o : w.observations)
            benchmark::DoNotOptimize(zel::HolographicInit(o.composite, o.carrier, w.geometry, w.config, fft));
    finish(state, clock);
}

// The refinement of the window from its initialisations: motion, warps and sweeps.
void refine(benchmark::State& state, Standard standard) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const Window& w = window(standard);
    const CpuClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::DecodeFieldWindowWithInits(w.observations, w.inits, w.geometry, w.config, nullptr));
    finish(state, clock);
}

// One block search between two fields (a lean window runs about three per field).
void estimateMotion(benchmark::State& state, Standard standard) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const Window& w = window(standard);
    const CpuClock clock;
    for (auto _ : state) benchmark::DoNotOptimize(zel::EstimateMotion(w.inits[0].luma, w.inits[2].luma, 32, 16));
    finish(state, clock);
}

// One neighbour warped into a field with its confidence and chroma coherence (one per neighbour
// and field in a sweep).
void compensate(benchmark::State& state, Standard standard) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const Window& w = window(standard);
    const zel::MotionField m = zel::EstimateMotion(w.inits[0].luma, w.inits[2].luma, 32, 16);
    const int32_t h = w.inits[2].luma.height();
    const int32_t width = w.inits[2].luma.width();
    const CpuClock clock;
    for (auto _ : state) {
        const zel::PerPixelMotion ppm = zel::VectorsPerPixel(m.dy, m.dx, 32, h, width);
        benchmark::DoNotOptimize(zel::MotionCompensatePrev(
            {w.inits[0].luma, w.observations[0].composite, w.observations[0].carrier}, w.inits[2].luma, 32, 16, &m,
            true, &ppm));
        benchmark::DoNotOptimize(zel::ComplexCoherence(
            w.inits[2].chroma, zel::WarpBilinearTilesComplex(w.inits[0].chroma, ppm, 0.0f, h, width), 6));
    }
    finish(state, clock);
}

#define ZEL3D_BENCH(fn)                                                                                   \
    BENCHMARK_CAPTURE(fn, pal, Standard::Pal)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, ntsc, Standard::Ntsc)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)

ZEL3D_BENCH(decodeFrame);
ZEL3D_BENCH(initialise);
ZEL3D_BENCH(refine);
ZEL3D_BENCH(estimateMotion);
ZEL3D_BENCH(compensate);

}  // namespace

BENCHMARK_MAIN();
