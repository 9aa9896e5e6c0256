#include "base/simd.h"
#include "output/conversion_kernels.h"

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

}  // namespace

TSR_ROW_KERNEL
void toU16(const double* src, uint16_t* dst, int32_t count, const Scale16& s) {
    const double bias = s.bias, scale = s.scale, factor = s.factor, divisor = s.divisor,
                 offset = s.offset, lo = s.lo, hi = s.hi;
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        const double value = offset + scale * (src[i] - bias) * factor / divisor;
        dst[i] = static_cast<uint16_t>(roundHalfUp(clampTo(value, lo, hi)));
    }
}

TSR_ROW_KERNEL
void toFloat(const double* src, float* dst, int32_t count, const ScaleFloat& s) {
    const double bias = s.bias, factor = s.factor, divisor = s.divisor;
    const float lo = s.lo, hi = s.hi;
#pragma omp simd
    for (int32_t i = 0; i < count; ++i) {
        const double value = (src[i] - bias) * factor / divisor;
        dst[i] = clampFloat(static_cast<float>(value), lo, hi);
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
