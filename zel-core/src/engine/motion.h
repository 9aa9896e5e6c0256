#pragma once
#include <cstdint>
#include <vector>

#include "engine/plane.h"

// Block motion between two pictures of one size. A displacement (dy, dx) at a sample (y, x) of the
// current picture means it shows there what the reference shows at (y - dy, x - dx); blocks of
// B x B samples tile the current picture from (0, 0), the last row and column possibly partial.
namespace zel {

// One estimate on the block grid: displacements in samples (fractional after refinement) and a
// confidence in [0, 1] per block.
struct MotionField {
    FloatPlane dy;
    FloatPlane dx;
    FloatPlane confidence;
    int32_t blockSize = 0;
};

// The motion from a field to its neighbour `offset` fields away; `bias` (rows) is the line offset
// between fields of opposite parity.
struct OffsetMotion {
    int32_t offset = 0;
    float bias = 0.0f;
    FloatPlane dy;
    FloatPlane dx;
    FloatPlane confidence;
    int32_t blockSize = 0;
};

// One block-matching pass: the chosen displacement, its compared cost and the cost at zero
// displacement (only in a pass without prediction).
struct BmResult {
    FloatPlane dy;
    FloatPlane dx;
    FloatPlane best;
    FloatPlane zero;
};

// Integer candidates in [lo, hi] nearest 0 first: 0, -1, 1, -2, 2, ...
std::vector<int32_t> RangeFromCentre(int32_t lo, int32_t hi);

// Means of factor x factor blocks; the partial blocks at the end are dropped.
FloatPlane Decimate(const FloatPlane& plane, int32_t factor);

// Per block, tries every candidate (vertical, horizontal) around the prediction (none: around 0)
// and keeps the cheapest, each candidate's squared error weighted by its distance from the
// prediction; ties keep the earlier candidate. The reference is read with its edges repeated.
BmResult BmPass(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, const FloatPlane* predictedDy,
                const FloatPlane* predictedDx, const std::vector<int32_t>& candidatesY,
                const std::vector<int32_t>& candidatesX);

// Plain block costs at the given (integer) displacements moved by (oy, ox).
FloatPlane CostAt(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, const FloatPlane& dy,
                  const FloatPlane& dx, float oy, float ox);

// 1 - cost / ((1 + variance) n) per block, clamped to [0, 1]: an error small against the block's
// own texture is trusted.
FloatPlane MotionConfidence(const FloatPlane& costs, const FloatPlane& picture, int32_t blockSize);

// Two-level search (a quarter-resolution level over about R / 4, then +-3 around it), sub-sample
// refinement, and a preference for zero motion unless motion lowers the cost below 85 %.
MotionField EstimateMotion(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, int32_t searchRange);

// Re-evaluates given block vectors at their nearest integers: a vector that does no better than
// zero motion becomes zero.
MotionField VerifyMotion(const FloatPlane& ref, const FloatPlane& cur, const FloatPlane& dy, const FloatPlane& dx,
                         int32_t blockSize);

// Per block the median velocity over the offsets (displacement less bias, over the offset).
void FitTrajectory(const std::vector<OffsetMotion>& offsets, FloatPlane& vy, FloatPlane& vx);

// Moves vectors within 1.5 samples of their fitted trajectory onto it.
void TrajectorySnap(std::vector<OffsetMotion>& offsets);

}  // namespace zel
