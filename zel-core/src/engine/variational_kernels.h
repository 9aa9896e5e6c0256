#pragma once
#include "engine/plane.h"

// The spatial part of the refinement energy, frozen per re-weighting pass:
//   sum wYx (Dx Y)^2 + wYy (Dy Y)^2 + ax wCx |Dx C|^2 + ay wCy |Dy C|^2 + d (wD1 |D1 C|^2 + wD2 |D2 C|^2)
// and its gradient, computed row by row in one sweep (no difference planes are stored).
namespace zel {

struct EdgeScales {
    float lambda;  // luma edge-stopping scale
    float mu;      // chroma edge-stopping scale
    float kappa;   // how much a luma edge relaxes chroma smoothing
};

struct SpatialWeights {
    FloatPlane yx, yy, cx, cy;  // luma and chroma, horizontal and vertical
    FloatPlane d1, d2;          // diagonal chroma terms; empty when d = 0
    float ax = 1.0f;
    float ay = 1.0f;
    float d = 0.0f;
};

// Fills the weights from the current luma and chroma. With `energy`, returns the robust energy
// they majorise: sum 2 lambda sqrt((Dx Y)^2 + lambda^2) + ... + ax 2 mu sqrt(|Dx C|^2 +
// kappa (Dx Y)^2 + mu^2) + ...; otherwise 0.
double ComputeSpatialWeights(const FloatPlane& luma, const ComplexPlane& chroma, const EdgeScales& scales,
                             SpatialWeights& weights, bool energy);

// Multiplies every spatial weight by scale(y, x).
void ScaleSpatialWeights(SpatialWeights& weights, const FloatPlane& scale);

// Gradient of the frozen spatial energy at (Y, C):
//   L = 2 (DxT(wYx Dx Y) + DyT(wYy Dy Y)),  G = 2 ax DxT(wCx Dx C) + 2 ay DyT(wCy Dy C) + diagonal terms.
// With a carrier, writes chromaOut = G - L conj(c) (luma tied to chroma as Y = S - Re(C c)) and
// ignores lumaOut; otherwise lumaOut = L and chromaOut = G. With `energy`, returns the energy's
// value at (Y, C), accumulated in double precision; otherwise 0.
double ApplySpatial(const FloatPlane& luma, const ComplexPlane& chroma, const SpatialWeights& weights,
                    const ComplexPlane* carrier, FloatPlane* lumaOut, ComplexPlane& chromaOut, bool energy);

// The frozen energy along a chroma direction p with luma tied to it (q = -Re(p c)), without the
// diagonal terms: the value ApplySpatial(q, p, weights, &c, ..., true) returns, with no plane made
// or written. For a line search whose gradient is not updated afterwards.
double TiedCurvature(const ComplexPlane& direction, const ComplexPlane& carrier, const SpatialWeights& weights);

}  // namespace zel
