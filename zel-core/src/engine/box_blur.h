#pragma once
#include "engine/plane.h"

namespace zel {

// Separable (2r+1) x (2r+1) box mean; near the borders the divisor stays 2r+1, as if the plane
// were padded with zeros.
FloatPlane BoxBlur(const FloatPlane& plane, int32_t r);

FloatPlane BoxBlur1DRows(const FloatPlane& plane, int32_t r);
FloatPlane BoxBlur1DCols(const FloatPlane& plane, int32_t r);

}  // namespace zel
