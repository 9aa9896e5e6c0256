#include "decoders/chroma_filters.h"

#include <algorithm>

namespace tsr::decoders::filter {
namespace {

// One pass per tap keeps the inner loop a plain axpy; each output still sums its taps in order.
__attribute__((target_clones("avx2", "default")))
void centredFir(const double* taps, int32_t tapCount, const double* src, double* dst, int32_t count) {
    std::fill(dst, dst + count, 0.0);
    const int32_t delay = (tapCount - 1) / 2;
    for (int32_t k = 0; k < tapCount; ++k) {
        const int32_t shift = k - delay;
        const int32_t begin = std::max(0, -shift);
        const int32_t end = std::min(count, count - shift);
        const double tap = taps[k];
        const double* in = src + begin + shift;
        double* out = dst + begin;
#pragma omp simd
        for (int32_t i = 0; i < end - begin; ++i) out[i] += tap * in[i];
    }
}

}  // namespace

void FIRFilter::apply(const double* src, double* dst, int32_t count) const {
    if (count <= 0 || taps.empty()) return;
    centredFir(taps.data(), static_cast<int32_t>(taps.size()), src, dst, count);
}

void reduceChromaNoise(double* row, int32_t start, int32_t end, double threshold, double* scratch) {
    // Fed newest sample first, the filter is the centred one of the reversed taps.
    static constexpr std::array<double, c_nrc.size()> reversed = [] {
        std::array<double, c_nrc.size()> taps{};
        std::reverse_copy(c_nrc.begin(), c_nrc.end(), taps.begin());
        return taps;
    }();
    const int32_t count = end - start;
    constexpr int32_t delay = static_cast<int32_t>(c_nrc.size() - 1) / 2;
    if (count <= delay) return;
    FIRFilter{reversed}.apply(row + start, scratch, count);
    for (int32_t i = 0; i < count - delay; ++i) row[start + i] -= std::clamp(scratch[i], -threshold, threshold);
}

}  // namespace tsr::decoders::filter
