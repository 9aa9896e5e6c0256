#include "base/simd.h"
#include "decoders/luma_noise_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsr::decoders::filter {
namespace {

// Four doubles; the AVX2 build keeps one in a register, the default build uses two halves.
using Double4 = double __attribute__((vector_size(32)));

// Adds tap · in[0 .. 3] to acc (by reference: vector arguments would change the default ABI).
inline void accumulate(Double4& acc, double tap, const double* in) {
    Double4 v;
    std::memcpy(&v, in, sizeof v);
    acc += tap * v;
}

// Built for AVX2 as well and picked at load time. Each output sums its taps in order, newest
// input first, in every build and in the tail, so all agree exactly. Blocks of 16 outputs keep
// four independent accumulators, so the additions do not wait on each other's latency.
template <size_t N>
TSR_ROW_KERNEL
void firRow(const double* taps, const double* newest, double* out, int32_t count) {
    int32_t base = 0;
    for (; base + 16 <= count; base += 16) {
        Double4 a0{}, a1{}, a2{}, a3{};
        for (size_t k = 0; k < N; ++k) {
            const double tap = taps[k];
            const double* in = newest + base - static_cast<int32_t>(k);
            accumulate(a0, tap, in);
            accumulate(a1, tap, in + 4);
            accumulate(a2, tap, in + 8);
            accumulate(a3, tap, in + 12);
        }
        std::memcpy(out + base, &a0, sizeof a0);
        std::memcpy(out + base + 4, &a1, sizeof a1);
        std::memcpy(out + base + 8, &a2, sizeof a2);
        std::memcpy(out + base + 12, &a3, sizeof a3);
    }
    for (; base < count; ++base) {
        double sum = 0.0;
        for (size_t k = 0; k < N; ++k) sum += taps[k] * newest[base - static_cast<int32_t>(k)];
        out[base] = sum;
    }
}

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
    if (count <= delay) return;
    // [N − 1 zeros of history | inputs | filter outputs]
    constexpr size_t history = N - 1;
    scratch.resize(history + 2 * static_cast<size_t>(count));
    std::fill_n(scratch.begin(), history, 0.0);
    std::copy(row + start, row + end, scratch.begin() + history);
    double* filtered = scratch.data() + history + count;
    firRow<N>(taps.data(), scratch.data() + history, filtered, count);
    subtractCored(row + start, filtered + delay, count - delay, threshold);
}

template void coredHighPassSubtract<25>(const std::array<double, 25>&, double*, int32_t, int32_t, double,
                                        std::vector<double>&);
template void coredHighPassSubtract<17>(const std::array<double, 17>&, double*, int32_t, int32_t, double,
                                        std::vector<double>&);

}  // namespace tsr::decoders::filter
