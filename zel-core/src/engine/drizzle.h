#pragma once
#include <cstdint>
#include <vector>

#include "engine/config.h"
#include "engine/plane.h"

namespace zel {

struct DrizzleResult {
    FloatPlane luma;
    ComplexPlane chroma;
};

// The frame of fields `target` and `target` + 1 on a grid `scale` times finer vertically (2 h scale
// rows): the samples of the fields within 2 anchorReach of it, each moved by its motion to where
// its picture lies in the frame, splatted to the nearest output sample and weighted by how well they
// agree with the frame there (tolerance drizzleScale, 3 when not positive), blended with the frame
// interpolated linearly between its rows where few samples land. Empty when the frame is not in
// the window.
DrizzleResult DrizzleFrame(int32_t target, const std::vector<FloatPlane>& lumas,
                           const std::vector<ComplexPlane>& chromas, const std::vector<int32_t>& parities,
                           const ZelConfig& config, int32_t scale);

}  // namespace zel
