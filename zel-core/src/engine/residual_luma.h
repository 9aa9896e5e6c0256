#pragma once
#include <cstddef>

#include "engine/plane.h"

// The luma a chroma estimate leaves in a composite: Y = S - Re(C c), element by element.
namespace zel {

FloatPlane ResidualLuma(const FloatPlane& composite, const ComplexPlane& chroma, const ComplexPlane& carrier);

// Into a plane of the composite's shape, reusing its storage.
void ResidualLumaInto(const FloatPlane& composite, const ComplexPlane& chroma, const ComplexPlane& carrier,
                      FloatPlane& luma);

// Over a run of n samples.
void ResidualLumaRun(const float* composite, const Complex* chroma, const Complex* carrier, float* luma, size_t n);

}  // namespace zel
