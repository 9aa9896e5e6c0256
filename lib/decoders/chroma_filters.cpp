#include "decoders/chroma_filters.h"

#include "base/simd.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tsr::decoders::filter {
namespace {

using simd::Double4;

// Adds tap · in[0 .. 3] to acc (by reference: vector arguments would change the default ABI).
inline void accumulate(Double4& acc, double tap, const double* in) {
    Double4 v;
    simd::load4(v, in);
    acc += tap * v;
}

}  // namespace

// Built for AVX2 as well and picked at load time. Each output sums its taps in order from zero in
// every build and in the tail, so all agree exactly. Blocks of 16 outputs keep four independent
// accumulators, so the additions do not wait on each other's latency.
TSR_ROW_KERNEL
void firAccumulate(const double* taps, int32_t tapCount, const double* first, int32_t step, double* out,
                   int32_t count) {
    int32_t base = 0;
    for (; base + 16 <= count; base += 16) {
        Double4 a0{}, a1{}, a2{}, a3{};
        for (int32_t k = 0; k < tapCount; ++k) {
            const double tap = taps[k];
            const double* in = first + base + step * k;
            accumulate(a0, tap, in);
            accumulate(a1, tap, in + 4);
            accumulate(a2, tap, in + 8);
            accumulate(a3, tap, in + 12);
        }
        simd::store4(out + base, a0);
        simd::store4(out + base + 4, a1);
        simd::store4(out + base + 8, a2);
        simd::store4(out + base + 12, a3);
    }
    for (; base + 4 <= count; base += 4) {
        Double4 a{};
        for (int32_t k = 0; k < tapCount; ++k) accumulate(a, taps[k], first + base + step * k);
        simd::store4(out + base, a);
    }
    for (; base < count; ++base) {
        double sum = 0.0;
        for (int32_t k = 0; k < tapCount; ++k) sum += taps[k] * first[base + step * k];
        out[base] = sum;
    }
}

namespace {

// Outputs [from, to) of a centred filtering, reading the source through a copy with zeros
// outside the row: the ends of a row, where some taps fall outside it.
void centredThroughCopy(const double* taps, int32_t tapCount, const double* src, int32_t count, int32_t from,
                        int32_t to, double* dst) {
    std::array<double, 2 * FIRFilter::kMaxTaps> padded{};
    const int32_t firstRead = from - (tapCount - 1) / 2;
    const int32_t reads = to - from + tapCount - 1;
    for (int32_t j = 0; j < reads; ++j) {
        const int32_t at = firstRead + j;
        if (at >= 0 && at < count) padded[j] = src[at];
    }
    firAccumulate(taps, tapCount, padded.data(), 1, dst + from, to - from);
}

}  // namespace

// Taps outside the row are skipped, which sums the same as adding them times zero: no partial
// sum is ever -0, so adding a zero product changes nothing.
void FIRFilter::apply(const double* src, double* dst, int32_t count) const {
    if (count <= 0 || taps.empty()) return;
    const auto tapCount = static_cast<int32_t>(taps.size());
    if (tapCount > kMaxTaps) throw std::invalid_argument("FIRFilter: more taps than the filter is built for");
    const int32_t delay = (tapCount - 1) / 2;
    const int32_t interiorBegin = std::min(delay, count);
    const int32_t interiorEnd = std::max(interiorBegin, count - (tapCount - 1 - delay));
    centredThroughCopy(taps.data(), tapCount, src, count, 0, interiorBegin, dst);
    firAccumulate(taps.data(), tapCount, src + interiorBegin - delay, 1, dst + interiorBegin,
                  interiorEnd - interiorBegin);
    centredThroughCopy(taps.data(), tapCount, src, count, interiorEnd, count, dst);
}

}  // namespace tsr::decoders::filter
