#pragma once
#include <cstdint>

#include "engine/motion.h"
#include "engine/plane.h"

// Block motion turned into per-sample displacement, warps that bring a neighbour into register
// with the current picture, and per-sample confidences. Same sign convention as motion.h.
namespace zel {

struct PerPixelMotion {
    FloatPlane dy;
    FloatPlane dx;
};

// A neighbour field before compensation: views of its planes, which must outlive the record.
struct NeighborRawState {
    const FloatPlane& luma;  // the reference picture for motion
    const FloatPlane& composite;
    const ComplexPlane& carrier;
};

// A neighbour after compensation into the current field.
struct MotionCompensatedResult {
    FloatPlane composite;
    ComplexPlane carrier;
    FloatPlane confidence;
};

// 3 x 3 median with the edges repeated.
FloatPlane Median3(const FloatPlane& plane);

// Median-filtered block vectors interpolated bilinearly between block centres.
PerPixelMotion VectorsPerPixel(const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize, int32_t height,
                               int32_t width);

// out(y, x) = src(y - round dy, x - round dx), coordinates clamped to the picture.
FloatPlane WarpByTiles(const FloatPlane& src, const PerPixelMotion& motion);
FloatPlane WarpByTiles(const FloatPlane& src, const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize);
ComplexPlane WarpByTilesComplex(const ComplexPlane& src, const PerPixelMotion& motion);
ComplexPlane WarpByTilesComplex(const ComplexPlane& src, const FloatPlane& dy, const FloatPlane& dx,
                                int32_t blockSize);

// Bilinear sampling at (y - dy + rowOffset, x - dx), clamped just inside the picture; the offset
// moves the sampling position by that many rows (half a line between fields of opposite parity).
FloatPlane WarpBilinearTiles(const FloatPlane& src, const PerPixelMotion& motion, float rowOffset, int32_t height,
                             int32_t width);
FloatPlane WarpBilinearTiles(const FloatPlane& src, const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize,
                             float rowOffset, int32_t height, int32_t width);
// The real and imaginary parts warped each as above.
ComplexPlane WarpBilinearTilesComplex(const ComplexPlane& src, const PerPixelMotion& motion, float rowOffset,
                                      int32_t height, int32_t width);

// Local agreement of two complex pictures in [0, 1]: |blurred a conj(b)| over the geometric mean
// of their blurred powers.
FloatPlane ComplexCoherence(const ComplexPlane& a, const ComplexPlane& b, int32_t radius);

// Squared block confidences spread over the picture: blocky then blurred (radius 8), or
// interpolated between block centres (the fast form).
FloatPlane UpsampleConfidence(const FloatPlane& confidence, int32_t blockSize, int32_t height, int32_t width);
FloatPlane UpsampleConfidenceFast(const FloatPlane& confidence, int32_t blockSize, int32_t height, int32_t width);

// A neighbour's composite and carrier warped into the current picture, with their confidence.
// `cached` and `perPixel`, when given, spare the estimate and the interpolation.
MotionCompensatedResult MotionCompensatePrev(const NeighborRawState& raw, const FloatPlane& cur, int32_t blockSize,
                                             int32_t searchRange, const MotionField* cached, bool fast,
                                             const PerPixelMotion* perPixel);

}  // namespace zel
