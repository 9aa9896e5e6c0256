/*
 * Reduces luma noise in a row by high-pass filtering a copy of it and subtracting the result,
 * limited to the threshold, from the samples it lines up with.
 */
#include "base/simd.h"
#include "decoders/luma_noise_reduction.h"
#include "decoders/chroma_filters.h"

#include <algorithm>
#include <cmath>

namespace tsr::decoders::filter {
namespace {

// With a threshold of 5, a filtered value of -3 is removed in full, while 8 takes only 5 off the
// sample, so strong detail loses no more than the threshold.
TSR_ROW_KERNEL
void subtractCored(double* row, const double* filtered, int32_t count, double threshold) {
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        double a = filtered[i];
        if (std::fabs(a) > threshold) a = a > 0.0 ? threshold : -threshold;
        row[i] -= a;
    }
}

}  // namespace

template <size_t N>
void coredHighPassSubtract(const std::array<double, N>& taps, double* row, int32_t start, int32_t end,
                           double threshold, std::vector<double>& scratch) {
    constexpr int32_t delay = static_cast<int32_t>(N - 1) / 2;
    const int32_t count = end - start;
    // A span no longer than the delay has no output that lines up with a sample, so the row stays
    // as it was.
    if (count <= delay) return;
    // [N − 1 zeros of history | inputs | filter outputs]
    constexpr size_t history = N - 1;
    scratch.resize(history + 2 * static_cast<size_t>(count));
    std::fill_n(scratch.begin(), history, 0.0);
    std::copy(row + start, row + end, scratch.begin() + history);
    double* filtered = scratch.data() + history + count;
    firAccumulate(taps.data(), static_cast<int32_t>(N), scratch.data() + history, -1, filtered, count);
    // Output k belongs to sample k - delay. With 25 taps the delay is 12, so a 100-sample span has
    // its first 88 samples corrected.
    subtractCored(row + start, filtered + delay, count - delay, threshold);
}

template void coredHighPassSubtract<25>(const std::array<double, 25>&, double*, int32_t, int32_t, double,
                                        std::vector<double>&);
template void coredHighPassSubtract<17>(const std::array<double, 17>&, double*, int32_t, int32_t, double,
                                        std::vector<double>&);

}  // namespace tsr::decoders::filter
