#pragma once
#include <array>

namespace tsr::decoders::nntransform3d {

// Tiles of the NN-assisted 3-D chroma: 4 frames-fields deep (current frame's two fields, then the
// next frame's), 16 frame rows, 16 samples; tile origins step by half a tile.
inline constexpr int kDepth = 4;
inline constexpr int kRows = 16;
inline constexpr int kSamples = 16;
inline constexpr int kBins = kDepth * kRows * kSamples;

// Sine windows w_N(n) = sin(pi (n + 0.5) / N): 16 for rows, then 16 for samples, then 4 for depth.
// Applied before the forward and after the inverse transform, so overlapping tiles sum to the
// window energy that the weights record.
const std::array<double, kRows + kSamples + kDepth>& getSineWindows();

}  // namespace tsr::decoders::nntransform3d
