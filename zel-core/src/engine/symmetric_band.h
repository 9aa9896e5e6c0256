#pragma once
#include "engine/plane.h"

namespace zel {

// PAL-family chroma is symmetric about the subcarrier in the local 2-D spectrum of a field (U and V
// each a real signal at a quarter of the line rate either side); luma detail near the subcarrier
// generally is not. Tile by tile (16 lines x 32 samples, half overlapping, Hann windows), every
// pair of mirrored frequencies in the chroma band whose magnitude ratio is below `low` is taken
// out of the composite, a pair within `high` of each other is kept, and one in between loses a
// share. Returns the composite without that detail. The samples must be at four times the
// subcarrier; rows are consecutive lines of one field.
FloatPlane RemoveAsymmetricChromaBand(const FloatPlane& composite, float low, float high);

// The ratios the decoders use, tuned on the generator's zone plate and moving scene.
inline constexpr float kAsymmetryRemovedBelow = 0.1f;
inline constexpr float kAsymmetryKeptAbove = 0.4f;

}  // namespace zel
