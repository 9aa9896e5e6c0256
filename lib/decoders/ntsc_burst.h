#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "metadata/core.h"

namespace tsr::decoders {

// The carrier bursts are measured against, at 4fsc and indexed by sample mod 4; index
// (sample + 1) mod 4 gives its quadrature.
inline constexpr std::array<double, 4> kBurstCarrier{1.0, 0.0, -1.0, 0.0};

// Colour burst of one line as its sine and cosine components against the 4fsc sample clock.
struct BurstPhase {
    double bs = 0.0;
    double bc = 0.0;
};

// The burst over the colourBurstStart .. colourBurstEnd window, normalised to unit length; bursts
// weaker than a nominal one are only scaled by the nominal amplitude, so noise on a line without
// burst does not turn into full-strength colour. A window that is empty or not inside the line
// gives (0, 0).
BurstPhase detectBurst(std::span<const uint16_t> line, const metadata::VideoParameters& videoParameters);

// The same sums only divided by the burst length.
BurstPhase detectBurstRaw(std::span<const uint16_t> line, const metadata::VideoParameters& videoParameters);

}  // namespace tsr::decoders
