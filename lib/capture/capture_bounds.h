#pragma once
#include <optional>
#include <string>

#include "metadata/core.h"

// What a 4fsc capture of its system can be. Sidecar values outside these bounds would drive the
// decoders' work and memory without limit, so a capture that breaks one is refused at open.
namespace tsr::capture {

// The sample rate may differ from four times the subcarrier by this fraction; capture tools
// write it exact to a few parts per million.
inline constexpr double kSampleRateTolerance = 0.01;
// Field width and height may be at most this factor above the system's nominal field; smaller
// fields cost less than a real one and stay open to hand-made test captures.
inline constexpr int32_t kFieldSizeFactor = 2;
// Field heights above this are 625-line fields (nominal 313), not 525-line ones (263).
inline constexpr int32_t kLineStandardSplit = 288;

// The first bound the parameters break, as a message naming the value and the accepted range.
std::optional<std::string> captureBoundsProblem(const metadata::VideoParameters& params);

}  // namespace tsr::capture
