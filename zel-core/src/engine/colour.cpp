/*
 * Derives a limited colour gain from a burst amplitude and converts Y, U and V to packed 16-bit
 * RGB.
 */
#include "engine/colour.h"

#include <algorithm>
#include <cmath>

namespace zel {

float AccGain(float measured) { return AccGain(measured, 20.0f); }

float AccGain(float measured, float nominal) { return std::clamp(nominal / std::max(1.0f, measured), 0.5f, 2.0f); }

uint64_t YuvToRgb16(float y, float u, float v, float black) {
    const float luma = (y - black) / (100.0f - black);
    const float pb = u / 92.5f;
    const float pr = v / 92.5f;
    const float rgb[3] = {luma + 1.13983f * pr, luma - 0.39465f * pb - 0.5806f * pr, luma + 2.03211f * pb};
    uint64_t packed = 0;
    for (int k = 0; k < 3; ++k) {
        const float c = std::clamp(rgb[k], 0.0f, 1.0f);
        // Adding 0.5 before floor rounds to nearest: c = 0.5 gives 32768. The clamp above keeps
        // each channel within its 16 bits.
        packed |= static_cast<uint64_t>(std::floor(c * 65535.0f + 0.5f)) << (16 * k);
    }
    return packed;
}

}  // namespace zel
