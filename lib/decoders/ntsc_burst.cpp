/*
 * Correlates a line's burst window with a four-sample carrier and its quadrature, then scales the
 * averaged pair.
 */
#include "decoders/ntsc_burst.h"

#include <algorithm>
#include <cmath>

namespace tsr::decoders {
namespace {

// Bursts shorter than this (16-bit units) are scaled by it instead of their own length.
constexpr double kMinimumBurstLength = 1015.625;

}  // namespace

BurstPhase detectBurstRaw(std::span<const uint16_t> line, const metadata::VideoParameters& videoParameters) {
    const int64_t start = videoParameters.colourBurstStart;
    const int64_t end = videoParameters.colourBurstEnd;
    if (start < 0 || end <= start || end > static_cast<int64_t>(line.size())) return {};
    BurstPhase burst;
    // Indexing by position in the line, not in the window, ties the phase to the line's first
    // sample wherever the burst starts.
    for (int64_t i = start; i < end; ++i) {
        burst.bs += line[i] * kBurstCarrier[i % 4];
        burst.bc += line[i] * kBurstCarrier[(i + 1) % 4];
    }
    const double length = static_cast<double>(end - start);
    return {burst.bs / length, burst.bc / length};
}

BurstPhase detectBurst(std::span<const uint16_t> line, const metadata::VideoParameters& videoParameters) {
    const BurstPhase raw = detectBurstRaw(line, videoParameters);
    // The floor also prevents 0 / 0 for a rejected window; raw (300, 400), length 500, becomes
    // about (0.295, 0.394).
    const double norm = std::max(std::hypot(raw.bs, raw.bc), kMinimumBurstLength);
    return {raw.bs / norm, raw.bc / norm};
}

}  // namespace tsr::decoders
