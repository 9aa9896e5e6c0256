#include "colour_kernels.h"

#include <cmath>

namespace colourkernels {

void affineRowsScalar(const Affine& f, float* a, float* b, float* c, int count) {
    for (int i = 0; i < count; ++i) {
        const float x = a[i], y = b[i], z = c[i];
        a[i] = std::fma(z, f.m[0][2], std::fma(x, f.m[0][0], y * f.m[0][1])) + f.o[0];
        b[i] = std::fma(z, f.m[1][2], std::fma(x, f.m[1][0], y * f.m[1][1])) + f.o[1];
        c[i] = std::fma(z, f.m[2][2], std::fma(x, f.m[2][0], y * f.m[2][1])) + f.o[2];
    }
}

void scaleRowScalar(const float* src, float* dst, float gain, int count) {
    for (int i = 0; i < count; ++i) dst[i] = src[i] * gain;
}

Kernels scalarKernels() { return {affineRowsScalar, transfer::applyTransferScalar, scaleRowScalar}; }

Kernels avx2Kernels() { return {affineRowsAvx2, applyTransferAvx2, scaleRowAvx2}; }

Kernels bestKernels() { return hasAvx2Fma() ? avx2Kernels() : scalarKernels(); }

}  // namespace colourkernels
