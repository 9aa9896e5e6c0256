#pragma once
#include <cstdint>

// Row kernels of the output conversion: plain loops over one row that know nothing of frames.
namespace tsr::output::kernels {

// value = offset + scale·(sample − bias)·factor / divisor, evaluated left to right in double.
struct Scale16 {
    double bias;
    double scale;
    double factor;
    double divisor;
    double offset;
    double lo;  // integer clamp bounds, lo >= 0
    double hi;
};

// Clamps, then rounds halves away from zero; with integer bounds that equals rounding first.
// NaN becomes lo.
void toU16(const double* src, uint16_t* dst, int32_t count, const Scale16& s);

// The same conversion one sample at a time with the division: the reference toU16 must match.
void toU16Exact(const double* src, uint16_t* dst, int32_t count, const Scale16& s);

// value = (sample − bias)·factor / divisor in double, then float, then clamped to [lo, hi].
struct ScaleFloat {
    double bias;
    double factor;
    double divisor;
    float lo;
    float hi;
};

void toFloat(const double* src, float* dst, int32_t count, const ScaleFloat& s);

// Colour-difference to RGB: R = y + vToR·v, G = y + uToG·u + vToG·v, B = y + uToB·u.
struct RgbMatrix {
    double vToR;
    double uToG;
    double vToG;
    double uToB;
};

// Packed R, G, B of 16 bits: every channel scaled by 65535 / range, clamped, truncated.
void toRgb48(const double* y, const double* u, const double* v, uint16_t* dst, int32_t count,
             double black, double range, const RgbMatrix& m);

struct RgbFloatBounds {
    float lo[3];
    float hi[3];
};

void toRgbFloat(const double* y, const double* u, const double* v, float* r, float* g, float* b,
                int32_t count, double black, double range, const RgbMatrix& m,
                const RgbFloatBounds& bounds);

}  // namespace tsr::output::kernels
