#include "base/simd.h"
#include "output/conversion_kernels.h"

#include <algorithm>
#include <cstring>

// Every operation is IEEE-exact (no contraction into FMA), so the AVX2 and plain builds of each
// kernel give identical bytes.

namespace tsr::output::kernels {
namespace {

// Written so that NaN selects the bound.
inline double clampTo(double x, double lo, double hi) {
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

// NaN passes through, as an unclamped conversion would.
inline float clampFloat(float x, float lo, float hi) {
    x = x < lo ? lo : x;
    return x > hi ? hi : x;
}

// For 0 <= x < 2^31: x − trunc(x) is exact, so the half test is exact too.
inline int32_t roundHalfUp(double x) {
    const int32_t whole = static_cast<int32_t>(x);
    return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

inline uint16_t exactU16(double sample, const Scale16& s) {
    const double value = s.offset + s.scale * (sample - s.bias) * s.factor / s.divisor;
    return static_cast<uint16_t>(roundHalfUp(clampTo(value, s.lo, s.hi)));
}

// The fast conversion multiplies by one gain, scale·factor / divisor, instead of dividing. Under
// the bounds below a value that lands within one of [lo, hi] moves by less than 2^-27, which can
// change the rounded result only that close to a half; spans with a sample closer than 2^-20 to
// one are passed again, and such blocks take the division.
bool gainIsSafe(const Scale16& s) {
    const auto moderate = [](double x) {
        const double magnitude = x < 0.0 ? -x : x;
        return magnitude >= 0x1p-20 && magnitude <= 0x1p20;
    };
    // Range checks first: converting an out-of-range double to int is undefined.
    const auto bound = [](double x) {
        return x >= 0.0 && x <= 65535.0 && x == static_cast<double>(static_cast<int32_t>(x));
    };
    return moderate(s.scale) && moderate(s.factor) && moderate(s.divisor) && s.offset >= -0x1p17 &&
           s.offset <= 0x1p17 && bound(s.lo) && bound(s.hi);
}

using simd::Double4;
using Bits4 = int64_t __attribute__((vector_size(32)));
using Words8 = uint32_t __attribute__((vector_size(32)));
using Short16 = uint16_t __attribute__((vector_size(32)));
using Short8 = uint16_t __attribute__((vector_size(16)));

// Values are kept as clamped value + 1/2 + 2^20: the exponent is then fixed, so bits 32..47 hold
// the rounded result and bits 0..31 the fraction of the shifted value.
constexpr double kExponentShift = 0x1p20;
constexpr uint32_t kHalfMargin = uint32_t{1} << 12;  // 2^-20 in fraction units

struct GainScale {
    Double4 bias, gain, shift, lo, hi;
};

GainScale gainScale(const Scale16& s) {
    const Double4 zero{};
    const double shift = kExponentShift + 0.5;
    return {zero + s.bias, zero + s.scale * s.factor / s.divisor, zero + (s.offset + shift), zero + (s.lo + shift),
            zero + (s.hi + shift)};
}

// Written so that NaN selects lo.
[[gnu::always_inline]] inline void shiftedBits(const GainScale& g, const double* src, Bits4& bits) {
    Double4 x;
    simd::load4(x, src);
    const Double4 value = (x - g.bias) * g.gain + g.shift;
    const Double4 atLeastLo = value > g.lo ? value : g.lo;
    const Double4 clamped = atLeastLo < g.hi ? atLeastLo : g.hi;
    std::memcpy(&bits, &clamped, sizeof bits);
}

[[gnu::always_inline]] inline void keepLesser(Words8& least, const Words8& other) {
    least = other < least ? other : least;
}

// The fraction words of bits plus the margin, which wraps those just below a whole number to
// just above zero; the least word so far is kept in each lane of nearest. The exponent words
// never come near the bound.
[[gnu::always_inline]] inline void markNearWhole(Words8& nearest, const Bits4& bits) {
    Words8 words;
    std::memcpy(&words, &bits, sizeof words);
    words += kHalfMargin;
    keepLesser(nearest, words);
}

[[gnu::always_inline]] inline bool anyNearWhole(const Words8& nearest) {
    Words8 least = nearest;
    keepLesser(least, __builtin_shufflevector(least, least, 4, 5, 6, 7, 0, 1, 2, 3));
    keepLesser(least, __builtin_shufflevector(least, least, 2, 3, 0, 1, 6, 7, 4, 5));
    keepLesser(least, __builtin_shufflevector(least, least, 1, 0, 3, 2, 5, 4, 7, 6));
    return least[0] < 2 * kHalfMargin;
}

[[gnu::always_inline]] inline void storeWhole(uint16_t* dst, const Bits4& first, const Bits4& second) {
    Short16 low, high;
    std::memcpy(&low, &first, sizeof low);
    std::memcpy(&high, &second, sizeof high);
    const Short8 whole = __builtin_shufflevector(low, high, 2, 6, 10, 14, 18, 22, 26, 30);
    std::memcpy(dst, &whole, sizeof whole);
}

// Eight samples as shifted bits, their fractions marked in nearest.
[[gnu::always_inline]] inline void shiftedBlock(const GainScale& g, const double* src, Bits4& first, Bits4& second,
                                                Words8& nearest) {
    shiftedBits(g, src, first);
    shiftedBits(g, src + 4, second);
    markNearWhole(nearest, first);
    markNearWhole(nearest, second);
}

// Samples near a half come in runs where a filter leaves values on a fine grid, so a span of
// blocks is checked once and, while still in cache, passed again block by block.
constexpr int32_t kSpanSamples = 128;

// The planes were written long before and come from memory, further than the hardware
// prefetcher runs ahead on its own: each block asks for the line this far ahead (2 KiB), which
// cut the conversion's CPU time by about a quarter in a PAL decode.
constexpr int32_t kPrefetchSamples = 256;

// The same for the plain kernels, once per span: the lines of the span kPrefetchSamples on.
[[gnu::always_inline]] inline void prefetchSpan(const double* src) {
    for (int32_t k = 0; k < kSpanSamples; k += 8) __builtin_prefetch(src + kPrefetchSamples + k);
}

}  // namespace

void toU16Exact(const double* src, uint16_t* dst, int32_t count, const Scale16& s) {
    for (int32_t i = 0; i < count; ++i) dst[i] = exactU16(src[i], s);
}

TSR_ROW_KERNEL
void toU16(const double* src, uint16_t* dst, int32_t count, const Scale16& s) {
    if (!gainIsSafe(s)) {
        toU16Exact(src, dst, count, s);
        return;
    }
    const GainScale g = gainScale(s);
    const int32_t blocks = count / 8 * 8;
    for (int32_t span = 0; span < blocks; span += kSpanSamples) {
        const int32_t end = std::min(span + kSpanSamples, blocks);
        Words8 nearest = ~Words8{};
        for (int32_t i = span; i < end; i += 8) {
            Bits4 first, second;
            __builtin_prefetch(src + i + kPrefetchSamples);
            shiftedBlock(g, src + i, first, second, nearest);
            storeWhole(dst + i, first, second);
        }
        if (!anyNearWhole(nearest)) continue;
        for (int32_t i = span; i < end; i += 8) {
            Bits4 first, second;
            Words8 blockNearest = ~Words8{};
            shiftedBlock(g, src + i, first, second, blockNearest);
            if (anyNearWhole(blockNearest)) toU16Exact(src + i, dst + i, 8, s);
        }
    }
    toU16Exact(src + blocks, dst + blocks, count - blocks, s);
}

TSR_ROW_KERNEL
void toFloat(const double* src, float* dst, int32_t count, const ScaleFloat& s) {
    const double bias = s.bias, factor = s.factor, divisor = s.divisor;
    const float lo = s.lo, hi = s.hi;
    for (int32_t span = 0; span < count; span += kSpanSamples) {
        prefetchSpan(src + span);
        const int32_t end = std::min(span + kSpanSamples, count);
#pragma omp simd
        for (int32_t i = span; i < end; ++i) {
            const double value = (src[i] - bias) * factor / divisor;
            dst[i] = clampFloat(static_cast<float>(value), lo, hi);
        }
    }
}

TSR_ROW_KERNEL
void toRgb48(const double* y, const double* u, const double* v, uint16_t* dst, int32_t count,
             double black, double range, const RgbMatrix& m) {
    const double s = 65535.0 / range;
    const double vToR = m.vToR, uToG = m.uToG, vToG = m.vToG, uToB = m.uToB;
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        const double luma = clampTo(s * (y[i] - black), 0.0, 65535.0);
        const double su = s * u[i];
        const double sv = s * v[i];
        dst[3 * i + 0] = static_cast<uint16_t>(clampTo(luma + sv * vToR, 0.0, 65535.0));
        dst[3 * i + 1] = static_cast<uint16_t>(clampTo(luma + su * uToG + sv * vToG, 0.0, 65535.0));
        dst[3 * i + 2] = static_cast<uint16_t>(clampTo(luma + su * uToB, 0.0, 65535.0));
    }
}

TSR_ROW_KERNEL
void toRgbFloat(const double* y, const double* u, const double* v, float* r, float* g, float* b,
                int32_t count, double black, double range, const RgbMatrix& m,
                const RgbFloatBounds& bounds) {
    const double vToR = m.vToR, uToG = m.uToG, vToG = m.vToG, uToB = m.uToB;
    const float rLo = bounds.lo[0], gLo = bounds.lo[1], bLo = bounds.lo[2];
    const float rHi = bounds.hi[0], gHi = bounds.hi[1], bHi = bounds.hi[2];
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        const double luma = (y[i] - black) / range;
        const double cu = u[i] / range;
        const double cv = v[i] / range;
        r[i] = clampFloat(static_cast<float>(luma + vToR * cv), rLo, rHi);
        g[i] = clampFloat(static_cast<float>(luma + uToG * cu + vToG * cv), gLo, gHi);
        b[i] = clampFloat(static_cast<float>(luma + uToB * cu), bLo, bHi);
    }
}

}  // namespace tsr::output::kernels
