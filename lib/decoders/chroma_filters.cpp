#include "decoders/chroma_filters.h"

#include "base/simd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace tsr::decoders::filter {
namespace {

using simd::Double4;
// Eight floats as one value, like Double4.
using Float8 = float __attribute__((vector_size(32)));

// Lane access for one value or a vector of the source's type; outputs are doubles.
template <typename T, typename Sample>
[[gnu::always_inline]] inline void loadLanes(T& v, const Sample* in) {
    if constexpr (std::is_same_v<T, Sample>) v = *in;
    else std::memcpy(&v, in, sizeof v);
}

template <typename T>
[[gnu::always_inline]] inline void storeLanes(double* out, const T& v) {
    if constexpr (std::is_arithmetic_v<T>) *out = v;
    else {
        for (size_t k = 0; k < sizeof v / sizeof v[0]; ++k) out[k] = v[k];
    }
}

// Tap k of a plain filter weighs first[i + step * k].
struct PlainTaps {
    const double* first;
    int32_t step;

    template <typename T>
    [[gnu::always_inline]] void samples(T& v, int32_t k, int32_t i) const {
        loadLanes(v, first + i + step * k);
    }
};

// Tap k of a mirrored filter weighs the sum of the samples k either side of the centre.
struct MirroredTaps {
    const float* centre;

    template <typename T>
    [[gnu::always_inline]] void samples(T& v, int32_t k, int32_t i) const {
        T left, right;
        loadLanes(left, centre + i - k);
        loadLanes(right, centre + i + k);
        v = left + right;
    }
};

// Adds weight · the lanes' samples of tap k at output i to acc.
template <typename T, typename Weight, typename Taps>
[[gnu::always_inline]] inline void accumulate(T& acc, Weight weight, const Taps& taps, int32_t k, int32_t i) {
    T v;
    taps.template samples<T>(v, k, i);
    acc += weight * v;
}

// Each output sums its taps in order from zero in every build and in the tail, so all agree
// exactly. Blocks of four vectors (Vector holds lanes of Scalar) keep four independent
// accumulators, so the additions do not wait on each other's latency.
template <typename Vector, typename Scalar, typename Taps>
[[gnu::always_inline]] inline void weightedSums(const Scalar* weights, int32_t tapCount, const Taps& taps,
                                                double* out, int32_t count) {
    constexpr int32_t lanes = sizeof(Vector) / sizeof(Scalar);
    int32_t base = 0;
    for (; base + 4 * lanes <= count; base += 4 * lanes) {
        Vector a0{}, a1{}, a2{}, a3{};
        for (int32_t k = 0; k < tapCount; ++k) {
            const Scalar weight = weights[k];
            accumulate(a0, weight, taps, k, base);
            accumulate(a1, weight, taps, k, base + lanes);
            accumulate(a2, weight, taps, k, base + 2 * lanes);
            accumulate(a3, weight, taps, k, base + 3 * lanes);
        }
        storeLanes(out + base, a0);
        storeLanes(out + base + lanes, a1);
        storeLanes(out + base + 2 * lanes, a2);
        storeLanes(out + base + 3 * lanes, a3);
    }
    for (; base + lanes <= count; base += lanes) {
        Vector a{};
        for (int32_t k = 0; k < tapCount; ++k) accumulate(a, weights[k], taps, k, base);
        storeLanes(out + base, a);
    }
    for (; base < count; ++base) {
        Scalar sum = 0;
        for (int32_t k = 0; k < tapCount; ++k) accumulate(sum, weights[k], taps, k, base);
        out[base] = sum;
    }
}

}  // namespace

// Built for AVX2 as well and picked at load time.
TSR_ROW_KERNEL
void firAccumulate(const double* taps, int32_t tapCount, const double* first, int32_t step, double* out,
                   int32_t count) {
    weightedSums<Double4>(taps, tapCount, PlainTaps{first, step}, out, count);
}

// Built for AVX2 as well and picked at load time.
TSR_ROW_KERNEL
void firSymmetricAccumulate(const float* halfTaps, int32_t halfWidth, const float* centre, double* out,
                            int32_t count) {
    weightedSums<Float8>(halfTaps, halfWidth + 1, MirroredTaps{centre}, out, count);
}

namespace {

// A centred filtering of tapCount taps over a row of count samples: interior(first, dst, n) writes
// n outputs whose first tap reads first[0]. The ends of the row, where some taps fall outside it,
// read through a copy with zeros outside the row.
template <typename Sample, typename Interior>
void applyCentred(int32_t tapCount, const Sample* src, double* dst, int32_t count, const Interior& interior) {
    const int32_t delay = (tapCount - 1) / 2;
    const auto throughCopy = [&](int32_t from, int32_t to) {
        std::array<Sample, 2 * FIRFilter::kMaxTaps> padded{};
        const int32_t firstRead = from - delay;
        const int32_t reads = to - from + tapCount - 1;
        for (int32_t j = 0; j < reads; ++j) {
            const int32_t at = firstRead + j;
            if (at >= 0 && at < count) padded[j] = src[at];
        }
        interior(padded.data(), dst + from, to - from);
    };
    const int32_t interiorBegin = std::min(delay, count);
    const int32_t interiorEnd = std::max(interiorBegin, count - (tapCount - 1 - delay));
    throughCopy(0, interiorBegin);
    interior(src + interiorBegin - delay, dst + interiorBegin, interiorEnd - interiorBegin);
    throughCopy(interiorEnd, count);
}

}  // namespace

// Taps outside the row are skipped, which sums the same as adding them times zero: no partial
// sum is ever -0, so adding a zero product changes nothing.
void FIRFilter::apply(const double* src, double* dst, int32_t count) const {
    if (count <= 0 || taps.empty()) return;
    const auto tapCount = static_cast<int32_t>(taps.size());
    if (tapCount > kMaxTaps) throw std::invalid_argument("FIRFilter: more taps than the filter is built for");
    applyCentred(tapCount, src, dst, count, [&](const double* first, double* out, int32_t n) {
        firAccumulate(taps.data(), tapCount, first, 1, out, n);
    });
}

SymmetricFIRFilter::SymmetricFIRFilter(std::span<const double> taps) {
    const auto tapCount = static_cast<int32_t>(taps.size());
    if (tapCount > FIRFilter::kMaxTaps || tapCount % 2 == 0 || !std::equal(taps.begin(), taps.end(), taps.rbegin())) {
        throw std::invalid_argument("SymmetricFIRFilter: the taps must mirror about a centre tap");
    }
    halfWidth_ = tapCount / 2;
    std::copy(taps.begin() + halfWidth_, taps.end(), halfTaps_.begin());
    halfTaps_[0] /= 2.0F;
}

void SymmetricFIRFilter::apply(const float* src, double* dst, int32_t count) const {
    if (count <= 0) return;
    applyCentred(2 * halfWidth_ + 1, src, dst, count, [&](const float* first, double* out, int32_t n) {
        firSymmetricAccumulate(halfTaps_.data(), halfWidth_, first + halfWidth_, out, n);
    });
}

}  // namespace tsr::decoders::filter
