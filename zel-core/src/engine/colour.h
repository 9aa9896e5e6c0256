#pragma once
#include <cstdint>

namespace zel {

// Automatic colour control: the gain that brings a measured burst amplitude (IRE) to the nominal
// one, within [0.5, 2]; measurements below 1 IRE count as 1.
float AccGain(float measured);
float AccGain(float measured, float nominal);

// Y in IRE above `black`, U and V in IRE, to 16-bit R, G, B packed R in the low 16 bits.
uint64_t YuvToRgb16(float y, float u, float v, float black);

}  // namespace zel
