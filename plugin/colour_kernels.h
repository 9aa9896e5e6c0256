#pragma once
#include "transfer_curves.h"

// Row kernels of the colour filters: plain functions over whole rows, picked once when a filter is
// built. The AVX2/FMA versions live in colour_kernels_avx2.cpp.
namespace colourkernels {

// a' = m00·a + m01·b + m02·c + o0, and so on for b' and c'. Each sample of the three source rows is
// read before its results are written, so the destination rows may be the source rows.
struct Affine {
    float m[3][3];
    float o[3];
};

using AffineRows = void (*)(const Affine& affine, const float* const src[3], float* const dst[3], int count);
using TransferRow = void (*)(const transfer::TransferOp& op, float* row, int count);
using ScaleRow = void (*)(const float* src, float* dst, float gain, int count);

struct Kernels {
    AffineRows affineRows;
    TransferRow transferRow;
    ScaleRow scaleRow;
};

void affineRowsScalar(const Affine& affine, const float* const src[3], float* const dst[3], int count);
void scaleRowScalar(const float* src, float* dst, float gain, int count);

void affineRowsAvx2(const Affine& affine, const float* const src[3], float* const dst[3], int count);
// Curves with powers run eight samples at a time through a polynomial power; the rest of the row
// uses the scalar curve.
void applyTransferAvx2(const transfer::TransferOp& op, float* row, int count);
void scaleRowAvx2(const float* src, float* dst, float gain, int count);

// True when the processor and the operating system allow AVX2 and FMA (checked once).
bool hasAvx2Fma();

Kernels scalarKernels();
Kernels avx2Kernels();
// The fastest set this machine runs.
Kernels bestKernels();

}  // namespace colourkernels
