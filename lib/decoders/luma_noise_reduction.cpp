#include "decoders/luma_noise_reduction.h"

#include <algorithm>
#include <cmath>

namespace tsr::decoders::filter {
namespace {

// Built for AVX2 as well and picked at load time. Each output accumulates its taps in order
// (newest input first) in both builds, so they agree exactly; the row stays in L1 across taps.
__attribute__((target_clones("avx2", "default")))
void firRow(const double* taps, int32_t tapCount, const double* padded, double* out, int32_t count) {
    // padded holds tapCount − 1 zeros, then the inputs: out[i] = Σ taps[k] · input[i − k].
    const double* newest = padded + tapCount - 1;
    std::fill(out, out + count, 0.0);
    for (int32_t k = 0; k < tapCount; ++k) {
        const double tap = taps[k];
        const double* in = newest - k;
#pragma omp simd
        for (int32_t i = 0; i < count; ++i) out[i] += tap * in[i];
    }
}

__attribute__((target_clones("avx2", "default")))
void subtractCored(double* row, const double* filtered, int32_t count, double threshold) {
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        double a = filtered[i];
        if (std::fabs(a) > threshold) a = a > 0.0 ? threshold : -threshold;
        row[i] -= a;
    }
}

}  // namespace

void coredHighPassSubtract(std::span<const double> taps, double* row, int32_t start, int32_t end, double threshold,
                           std::vector<double>& scratch) {
    const int32_t count = end - start;
    const int32_t tapCount = static_cast<int32_t>(taps.size());
    const int32_t delay = (tapCount - 1) / 2;
    if (count <= delay || tapCount == 0) return;
    // [tapCount − 1 zeros | inputs | outputs]
    const size_t history = static_cast<size_t>(tapCount - 1);
    scratch.resize(history + 2 * static_cast<size_t>(count));
    std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(history), 0.0);
    std::copy(row + start, row + end, scratch.begin() + static_cast<std::ptrdiff_t>(history));
    double* filtered = scratch.data() + history + count;
    firRow(taps.data(), tapCount, scratch.data(), filtered, count);
    subtractCored(row + start, filtered + delay, count - delay, threshold);
}

}  // namespace tsr::decoders::filter
