/*
 * Computes luma as the composite minus the real part of chroma times carrier, into a new plane or
 * one the caller supplies; both ways end in the same per-row kernel.
 */
#include "engine/residual_luma.h"

#include "base/simd.h"

namespace zel {

FloatPlane ResidualLuma(const FloatPlane& composite, const ComplexPlane& chroma, const ComplexPlane& carrier) {
    FloatPlane luma(composite.height(), composite.width(), kNoFill);
    ResidualLumaInto(composite, chroma, carrier, luma);
    return luma;
}

void ResidualLumaInto(const FloatPlane& composite, const ComplexPlane& chroma, const ComplexPlane& carrier,
                      FloatPlane& luma) {
    // Unfilled storage is enough, because the rows below write every sample.
    if (!sameShape(luma, composite)) luma = FloatPlane(composite.height(), composite.width(), kNoFill);
    const int32_t width = composite.width();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < composite.height(); ++y)
        ResidualLumaRun(composite.row(y), chroma.row(y), carrier.row(y), luma.row(y), width);
}

// Complex values as interleaved floats, which vectorise where complex types do not; built for
// this processor (AVX2 where it has it).
TSR_ROW_KERNEL
void ResidualLumaRun(const float* composite, const Complex* chroma, const Complex* carrier, float* luma, size_t n) {
    // __restrict promises that luma overlaps none of the inputs, so the kernel must not be run in
    // place.
    const float* __restrict s = composite;
    const auto* __restrict c = reinterpret_cast<const float*>(chroma);
    const auto* __restrict k = reinterpret_cast<const float*>(carrier);
    float* __restrict out = luma;
    // With s = 50, C = 3 + 4i and carrier 0.6 + 0.8i the product's real part is 1.8 - 3.2 = -1.4,
    // so luma is 51.4.
    for (size_t i = 0; i < n; ++i) out[i] = s[i] - (c[2 * i] * k[2 * i] - c[2 * i + 1] * k[2 * i + 1]);
}

}  // namespace zel
