/*
 * Fills one table with the sine windows of the three tile axes, back to back.
 */
#include "decoders/nntransform3d_window.h"

#include <cmath>
#include <numbers>

namespace tsr::decoders::nntransform3d {

namespace {

std::array<double, kRows + kSamples + kDepth> makeWindows() {
    std::array<double, kRows + kSamples + kDepth> windows{};
    size_t at = 0;
    // The half-sample offset keeps each window symmetric and above zero: depth gets about 0.383,
    // 0.924, 0.924, 0.383.
    for (int size : {kRows, kSamples, kDepth})
        for (int n = 0; n < size; ++n) windows[at++] = std::sin(std::numbers::pi * (n + 0.5) / size);
    return windows;
}

}  // namespace

const std::array<double, kRows + kSamples + kDepth>& getSineWindows() {
    static const auto windows = makeWindows();
    return windows;
}

}  // namespace tsr::decoders::nntransform3d
