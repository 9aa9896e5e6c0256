#include "base/simd.h"
#include "decoders/chroma_filters.h"

#include <algorithm>

namespace tsr::decoders::filter {
namespace {

// One pass per tap keeps the inner loop a plain axpy; each output still sums its taps in order.
TSR_ROW_KERNEL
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

}  // namespace tsr::decoders::filter
