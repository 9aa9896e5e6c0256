/*
 * Plain C++ versions of the row kernels, and the function-pointer sets from which a filter takes
 * either these or the AVX2 ones.
 */
#include "colour_kernels.h"

#include <cmath>

namespace colourkernels {

void affineRowsScalar(const Affine& f, const float* const src[3], float* const dst[3], int count) {
    for (int i = 0; i < count; ++i) {
        const float x = src[0][i], y = src[1][i], z = src[2][i];
        // The order of the fused steps mirrors affine8 in the AVX2 kernels, so both round alike;
        // keep them in step.
        for (int r = 0; r < 3; ++r) dst[r][i] = std::fma(z, f.m[r][2], std::fma(x, f.m[r][0], y * f.m[r][1])) + f.o[r];
    }
}

void scaleRowScalar(const float* src, float* dst, float gain, int count) {
    for (int i = 0; i < count; ++i) dst[i] = src[i] * gain;
}

Kernels scalarKernels() { return {affineRowsScalar, transfer::applyTransferScalar, scaleRowScalar}; }

Kernels avx2Kernels() { return {affineRowsAvx2, applyTransferAvx2, scaleRowAvx2}; }

Kernels bestKernels() { return hasAvx2Fma() ? avx2Kernels() : scalarKernels(); }

}  // namespace colourkernels
