// The ZEL engine's substrate and stages on a PAL frame's size. Element-wise kernels report bytes
// per second (bytes read plus written); compare them with the copy benchmark, which measures what
// the memory system gives. Fft2d is compared with a bare FFTW plan of the same size.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <cstring>
#include <random>

#include "engine/box_blur.h"
#include "engine/engine.h"
#include "engine/fft2d.h"
#include "engine/holographic_init.h"
#include "engine/lockin.h"
#include "engine/operators.h"
#include "engine/reductions.h"
#include "engine/symmetric_band.h"
#include "engine/variational.h"
#include "decoders/zel_input.h"
#include "synth/synth.h"

namespace {

using zel::Complex;
using zel::ComplexPlane;
using zel::FloatPlane;

// The woven active picture of a PAL frame.
constexpr int32_t kRows = 576;
constexpr int32_t kColumns = 922;

// Fills a plane with normally distributed values, one draw per float or two per complex element.
// The generator is seeded afresh on each call, so runs are repeatable, and two planes of the same
// type and size hold equal values in separate memory.
template <typename T>
zel::BasicPlane<T> noise(int32_t h, int32_t w) {
    std::mt19937 rng(7);
    std::normal_distribution<float> value;
    zel::BasicPlane<T> plane(h, w);
    for (size_t i = 0; i < plane.size(); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            plane.data()[i] = value(rng);
        } else {
            plane.data()[i] = Complex(value(rng), value(rng));
        }
    }
    return plane;
}

// For benchmarks whose first argument is a thread count. It is called before the planes are made
// and the loop starts, and again in each run because the OpenMP setting persists.
void setThreads(benchmark::State& state) { omp_set_num_threads(static_cast<int>(state.range(0))); }

// perElement is the number of bytes read plus written for one element in one iteration. At 16
// bytes, the 576 by 922 plane counts as 8497152 bytes per iteration. The iteration count is
// widened first so that the product is computed in 64 bits.
void bytes(benchmark::State& state, size_t perElement) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kColumns * perElement);
}

void BM_Copy(benchmark::State& state) {
    setThreads(state);
    const ComplexPlane a = noise<Complex>(kRows, kColumns);
    ComplexPlane b(kRows, kColumns);
    const size_t n = a.size();
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) b.data()[i] = a.data()[i];
        benchmark::DoNotOptimize(b.data());
    }
    // A complex element is two floats, so 8 bytes are read and 8 written.
    bytes(state, 16);
}
// Rates use wall-clock time so that the two-thread run shows its real gain; the main thread's CPU
// time would miss the other worker.
BENCHMARK(BM_Copy)->Arg(1)->Arg(2)->UseRealTime();

void BM_DxInto(benchmark::State& state) {
    setThreads(state);
    const ComplexPlane a = noise<Complex>(kRows, kColumns);
    ComplexPlane out(kRows, kColumns);
    for (auto _ : state) {
        // The output plane is allocated once outside the loop, so the kernel is timed without
        // allocation, as in the copy benchmark.
        zel::DxInto(a, out);
        benchmark::DoNotOptimize(out.data());
    }
    bytes(state, 16);
}
BENCHMARK(BM_DxInto)->Arg(1)->Arg(2)->UseRealTime();

void BM_DyTInto(benchmark::State& state) {
    setThreads(state);
    const ComplexPlane a = noise<Complex>(kRows, kColumns);
    ComplexPlane out(kRows, kColumns);
    for (auto _ : state) {
        zel::DyTInto(a, out);
        benchmark::DoNotOptimize(out.data());
    }
    bytes(state, 16);
}
BENCHMARK(BM_DyTInto)->Arg(1)->Arg(2)->UseRealTime();

void BM_DxWeightedInto(benchmark::State& state) {
    setThreads(state);
    const ComplexPlane a = noise<Complex>(kRows, kColumns);
    const FloatPlane w = noise<float>(kRows, kColumns);
    ComplexPlane out(kRows, kColumns);
    for (auto _ : state) {
        zel::DxWeightedInto(a, w, out);
        benchmark::DoNotOptimize(out.data());
    }
    // 8 bytes of input, 4 of weight and 8 of output per element.
    bytes(state, 20);
}
BENCHMARK(BM_DxWeightedInto)->Arg(1)->Arg(2)->UseRealTime();

void BM_DotReal(benchmark::State& state) {
    setThreads(state);
    const ComplexPlane a = noise<Complex>(kRows, kColumns);
    const ComplexPlane b = noise<Complex>(kRows, kColumns);
    for (auto _ : state) benchmark::DoNotOptimize(zel::DotReal(a, b));
    // Two complex elements are read, 8 bytes each, and the result is a single sum, so no written
    // plane is counted.
    bytes(state, 16);
}
BENCHMARK(BM_DotReal)->Arg(1)->Arg(2)->UseRealTime();

void BM_BoxBlur(benchmark::State& state) {
    setThreads(state);
    const FloatPlane a = noise<float>(kRows, kColumns);
    // BoxBlur returns its result by value, so the timing includes creating and releasing that
    // plane, unlike the kernels that write into a given one.
    for (auto _ : state) benchmark::DoNotOptimize(zel::BoxBlur(a, 3).data());
    bytes(state, 16);  // two passes, each reading and writing a float plane
}
BENCHMARK(BM_BoxBlur)->Arg(1)->Arg(2)->UseRealTime();

// The padded field and frame sizes the holographic split transforms.
void BM_Fft2dForward(benchmark::State& state) {
    // The argument is the row count here, not a number of threads: 320 for a field and 608 for a
    // frame, each with 32 rows of padding.
    const auto rows = static_cast<int32_t>(state.range(0));
    const ComplexPlane a = noise<Complex>(rows, kColumns);
    zel::Fft2d fft;
    for (auto _ : state) benchmark::DoNotOptimize(fft.Forward(a).data());
}
BENCHMARK(BM_Fft2dForward)->Arg(288 + 32)->Arg(576 + 32)->UseRealTime();

// FFTW alone on the same size, for comparison.
void BM_FftwExecute(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    ComplexPlane a = noise<Complex>(rows, kColumns);
    ComplexPlane b(rows, kColumns);
    // FFTW's complex type is an array of two floats, the same layout as the plane's elements, so
    // the planes can be passed without copying.
    auto* in = reinterpret_cast<fftwf_complex*>(a.data());
    auto* out = reinterpret_cast<fftwf_complex*>(b.data());
    fftwf_plan plan;
    {
        // FFTW's planner may not run in two threads at once, so planning takes the engine's mutex.
        // The inner scope releases it before the timed loop, as executing a plan needs no lock.
        std::lock_guard<std::mutex> lock(zel::PlanningMutex());
        // FFTW_ESTIMATE picks a plan without running trial transforms, so the noise already in the
        // input survives; FFTW_MEASURE would overwrite it.
        plan = fftwf_plan_dft_2d(rows, kColumns, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(b.data());
    }
    // Destroying a plan touches the planner's shared state as well, so it needs the same lock.
    std::lock_guard<std::mutex> lock(zel::PlanningMutex());
    fftwf_destroy_plan(plan);
}
BENCHMARK(BM_FftwExecute)->Arg(288 + 32)->Arg(576 + 32)->UseRealTime();

// A PAL capture's first two fields in IRE, with their geometry.
struct PalFrame {
    zel::FieldGeometry geometry;
    zel::FieldInput first;
    zel::FieldInput second;
};

// Built once on first use. The IRE samples and geometry are stored in the returned frame, so the
// capture itself can be dropped when the initialiser ends.
const PalFrame& palFrame() {
    static const PalFrame frame = [] {
        tsr::synth::Options options;
        options.standard = tsr::synth::Standard::Pal;
        options.pattern = tsr::synth::Pattern::Moving;
        options.frames = 1;
        const tsr::synth::Capture c = tsr::synth::generate(options);
        const tsr::metadata::VideoParameters& p = c.metadata.getVideoParameters();
        const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
        PalFrame f;
        f.geometry = tsr::decoders::zel::fieldGeometry(p, zel::ColourSystem::Pal);
        f.first = {tsr::decoders::zel::fieldToIre({c.samples.begin(), c.samples.begin() + length}, p), true};
        // The second field takes everything after the first, which is right only while the capture
        // holds exactly one frame.
        f.second = {tsr::decoders::zel::fieldToIre({c.samples.begin() + length, c.samples.end()}, p), false};
        return f;
    }();
    return frame;
}

void BM_LockinPalField(benchmark::State& state) {
    // Fetched before the loop so that generating the capture is not timed; each iteration then
    // runs one lock-in on the first field.
    const PalFrame& f = palFrame();
    for (auto _ : state) benchmark::DoNotOptimize(zel::BurstLockinPhasePal(f.first.samples, f.geometry).phase.data());
}
BENCHMARK(BM_LockinPalField)->UseRealTime();

// The stages of one zel2d frame: weave and carrier (two lock-ins), the holographic split and the
// refinement of both fields.
void BM_StageWeave(benchmark::State& state) {
    setThreads(state);
    const PalFrame& f = palFrame();
    zel::ZelConfig config;
    config.pal = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::WeaveAndBuildCarrier(f.first, f.second, f.geometry, config).carrier.data());
}
BENCHMARK(BM_StageWeave)->Arg(1)->Arg(2)->UseRealTime();

// The PAL frame woven with its carrier, as the stages after the weave get it.
const zel::WovenFrame& palWoven() {
    static const zel::WovenFrame w = [] {
        const PalFrame& f = palFrame();
        zel::ZelConfig config;
        config.pal = true;
        return zel::WeaveAndBuildCarrier(f.first, f.second, f.geometry, config);
    }();
    return w;
}

void BM_StageHolographic(benchmark::State& state) {
    setThreads(state);
    const PalFrame& f = palFrame();
    zel::ZelConfig config;
    config.pal = true;
    const zel::WovenFrame& w = palWoven();
    zel::Fft2d fft;
    for (auto _ : state) {
        // One iteration handles both fields of the frame. Extracting the field rows from the woven
        // composite and carrier happens inside the loop, so it is part of this stage's time.
        for (int parity = 0; parity < 2; ++parity) {
            benchmark::DoNotOptimize(zel::HolographicInit(zel::FieldRows(w.composite, parity),
                                                          zel::FieldRows(w.carrier, parity), f.geometry, config, fft)
                                         .chroma.data());
        }
    }
}
BENCHMARK(BM_StageHolographic)->Arg(1)->Arg(2)->UseRealTime();

// The PAL family's symmetric-band stage before the split, on both fields.
void BM_StageSymmetricBand(benchmark::State& state) {
    setThreads(state);
    const zel::WovenFrame& w = palWoven();
    // The field rows are extracted before the loop, so the time is that of the band removal alone.
    const FloatPlane fields[2] = {zel::FieldRows(w.composite, 0), zel::FieldRows(w.composite, 1)};
    for (auto _ : state)
        for (const FloatPlane& field : fields)
            benchmark::DoNotOptimize(zel::RemoveAsymmetricChromaBand(field, 0.1f, 0.4f).data());
}
BENCHMARK(BM_StageSymmetricBand)->Arg(1)->Arg(2)->UseRealTime();

void BM_StageRefine(benchmark::State& state) {
    setThreads(state);
    const PalFrame& f = palFrame();
    zel::ZelConfig config;
    config.pal = true;
    const zel::WovenFrame& w = palWoven();
    zel::Fft2d fft;
    FloatPlane s[2];
    ComplexPlane c[2];
    ComplexPlane c0[2];
    // Prepares the refinement's inputs for each field: composite, carrier and the starting chroma
    // from the holographic split. This runs ahead of the loop, so neither the split nor the row
    // extraction counts towards the refinement's time.
    for (int parity = 0; parity < 2; ++parity) {
        s[parity] = zel::FieldRows(w.composite, parity);
        c[parity] = zel::FieldRows(w.carrier, parity);
        c0[parity] = zel::HolographicInit(s[parity], c[parity], f.geometry, config, fft).chroma;
    }
    for (auto _ : state) {
        for (int parity = 0; parity < 2; ++parity)
            benchmark::DoNotOptimize(zel::VariationalRefine(s[parity], c[parity], c0[parity], config, {}).chroma.data());
    }
}
BENCHMARK(BM_StageRefine)->Arg(1)->Arg(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
