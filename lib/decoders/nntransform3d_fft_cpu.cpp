#include "decoders/nntransform3d_fft_cpu.h"

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/log.h"
#include "decoders/fftw_planner.h"
#include "decoders/nntransform3d_window.h"
#include "nn/ort_engine.h"

namespace tsr::decoders::nntransform3d {

namespace {

// Per thread: FFTW plans for one tile (planned on scratch of the same alignment as the tiles)
// and the tile, spectrum and model-input buffers they run on.
struct CpuPlans {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    fftw_complex* tile = fftw_alloc_complex(kBins);
    fftw_complex* spectrum = fftw_alloc_complex(kBins);
    std::vector<float> input = std::vector<float>(2 * kBins);

    CpuPlans() {
        std::lock_guard lock(fftwPlannerMutex());
        fftw_complex* a = fftw_alloc_complex(kBins);
        fftw_complex* b = fftw_alloc_complex(kBins);
        forward = fftw_plan_dft_3d(kDepth, kRows, kSamples, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
        backward = fftw_plan_dft_3d(kDepth, kRows, kSamples, a, b, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_free(a);
        fftw_free(b);
    }
    ~CpuPlans() {
        std::lock_guard lock(fftwPlannerMutex());
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
        fftw_free(tile);
        fftw_free(spectrum);
    }
    bool ready() const { return forward && backward && tile && spectrum; }
};

CpuPlans& getThreadLocalCpuPlans() {
    thread_local CpuPlans plans;
    return plans;
}

void warnOnce(std::atomic<bool>& warned, const char* message) {
    if (!warned.exchange(true)) log::warn() << message;
}

// Where a tile entry lies in the frame, when it carries a sample of its slice.
struct TileGeometry {
    const metadata::VideoParameters& p;
    int32_t rowOrigin;
    int32_t sampleOrigin;

    bool rowCarries(int d, int r) const {
        const int32_t row = rowOrigin + r;
        return row >= p.firstActiveFrameLine && row <= p.lastActiveFrameLine && (row & 1) == (d & 1);
    }
    bool sampleInside(int c) const {
        const int32_t x = sampleOrigin + c;
        return x >= p.activeVideoStart && x < p.activeVideoEnd;
    }
};

size_t binIndex(int d, int r, int c) { return (static_cast<size_t>(d) * kRows + r) * kSamples + c; }

// Fills the tile with the windowed, mean-removed samples; false when it covers no sample.
bool gatherTile(const TileGeometry& g, const comb::Comb::FrameBuffer* buffers[kDepth], fftw_complex* tile) {
    const auto& w = getSineWindows();
    double sum = 0.0;
    int64_t count = 0;
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            if (!g.rowCarries(d, r)) continue;
            const uint16_t* raw = buffers[d]->rawRow(g.rowOrigin + r);
            for (int c = 0; c < kSamples; ++c)
                if (g.sampleInside(c)) {
                    sum += raw[g.sampleOrigin + c];
                    ++count;
                }
        }
    if (count == 0) return false;
    const double mean = sum / static_cast<double>(count);
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            const bool carries = g.rowCarries(d, r);
            const uint16_t* raw = carries ? buffers[d]->rawRow(g.rowOrigin + r) : nullptr;
            for (int c = 0; c < kSamples; ++c) {
                fftw_complex& entry = tile[binIndex(d, r, c)];
                entry[0] = carries && g.sampleInside(c)
                               ? (raw[g.sampleOrigin + c] - mean) * w[r] * w[kRows + c] * w[kRows + kSamples + d]
                               : 0.0;
                entry[1] = 0.0;
            }
        }
    return true;
}

// The inverse transform's real part, windowed again, into the accumulators of each slice's frame.
void scatterTile(const TileGeometry& g, const fftw_complex* tile, Accumulator* sums[kDepth], int32_t width) {
    const auto& w = getSineWindows();
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            if (!g.rowCarries(d, r)) continue;
            const size_t rowStart = static_cast<size_t>(g.rowOrigin + r) * width;
            for (int c = 0; c < kSamples; ++c) {
                if (!g.sampleInside(c)) continue;
                const double weight = w[r] * w[kRows + c] * w[kRows + kSamples + d];
                const size_t at = rowStart + g.sampleOrigin + c;
                sums[d]->chroma[at] += weight * tile[binIndex(d, r, c)][0] / kBins;
                sums[d]->weight[at] += weight * weight;
            }
        }
}

}  // namespace

void Accumulator::reset(size_t size) {
    chroma.assign(size, 0.0);
    weight.assign(size, 0.0);
    failed = false;
}

void buildModelInput(const double (*spectrum)[2], double inputScale, float* input) {
    for (int i = 0; i < kBins; ++i) {
        const double magnitude = std::hypot(spectrum[i][0], spectrum[i][1]);
        input[i] = static_cast<float>(inputScale == 1.0 ? magnitude : magnitude / inputScale);
    }
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kSamples; ++c)
                input[kBins + binIndex(d, r, c)] =
                    input[binIndex((2 - d + kDepth) % kDepth, (kRows - r) % kRows, (8 - c + kSamples) % kSamples)];
}

bool split3DnnTransform(const comb::Comb::FrameBuffer& current, Accumulator& currentSums, const comb::Comb::FrameBuffer& next,
                        Accumulator& nextSums, const metadata::VideoParameters& params, nn::InferenceEngine& engine,
                        std::mutex& mutex, double inputScale) {
    static std::atomic<bool> warnedNoCpuPath{false};
    if (!dynamic_cast<nn::OrtEngine*>(&engine)) {
        warnOnce(warnedNoCpuPath, "nnTransform3D: active engine has no CPU path; falling back to 2D chroma");
        return false;
    }
    CpuPlans& plans = getThreadLocalCpuPlans();
    if (!plans.ready()) {
        log::warn() << "nnTransform3D: failed to acquire FFTW plans; falling back to 2D";
        return false;
    }
    const comb::Comb::FrameBuffer* buffers[kDepth] = {&current, &current, &next, &next};
    Accumulator* sums[kDepth] = {&currentSums, &currentSums, &nextSums, &nextSums};
    try {
        for (int32_t rowOrigin = params.firstActiveFrameLine - kRows / 2; rowOrigin <= params.lastActiveFrameLine;
             rowOrigin += kRows / 2)
            for (int32_t sampleOrigin = params.activeVideoStart - kSamples / 2; sampleOrigin < params.activeVideoEnd;
                 sampleOrigin += kSamples / 2) {
                const TileGeometry geometry{params, rowOrigin, sampleOrigin};
                if (!gatherTile(geometry, buffers, plans.tile)) continue;
                fftw_execute_dft(plans.forward, plans.tile, plans.spectrum);
                buildModelInput(plans.spectrum, inputScale, plans.input.data());
                std::unique_ptr<nn::RunResult> result;
                {
                    std::lock_guard lock(mutex);
                    result = engine.run({{plans.input.data(), {1, 2, kDepth, kRows, kSamples}, "input"}}, {"output"});
                }
                size_t count = result->count() ? 1 : 0;
                if (count)
                    for (int64_t d : result->shape(0)) count *= static_cast<size_t>(std::max<int64_t>(d, 0));
                // One gain per bin is read: a shorter output would be read out of bounds.
                if (count < static_cast<size_t>(kBins))
                    throw std::runtime_error("the model gave " + std::to_string(count) + " gains, " +
                                             std::to_string(kBins) + " needed");
                const float* gains = result->data(0);
                for (int i = 0; i < kBins; ++i) {
                    plans.spectrum[i][0] *= gains[i];
                    plans.spectrum[i][1] *= gains[i];
                }
                fftw_execute_dft(plans.backward, plans.spectrum, plans.tile);
                scatterTile(geometry, plans.tile, sums, params.fieldWidth);
            }
    } catch (const std::exception& e) {
        log::warn() << "nnTransform3D inference failed; falling back to 2D chroma:" << e.what();
        return false;
    }
    return true;
}

}  // namespace tsr::decoders::nntransform3d
