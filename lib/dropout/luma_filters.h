#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace tsr::dropout {

// 5-tap centred low-pass filters that keep the luma of a line and drop its chroma.
using LumaFilterCoeffs = std::array<double, 5>;
inline constexpr LumaFilterCoeffs palLumaFilterCoeffs{0.03283437, 0.23959832, 0.45513461,
                                                      0.23959832, 0.03283437};
inline constexpr LumaFilterCoeffs ntscLumaFilterCoeffs{0.03275786, 0.23955702, 0.45537024,
                                                       0.23955702, 0.03275786};

// Filtered value of sample i of a line of width samples; samples outside the line count as zero
// and the sum is truncated toward zero.
inline uint16_t lumaFirAt(const uint16_t* line, int32_t width, int32_t i,
                          const LumaFilterCoeffs& c) {
    double sum = 0.0;
    if (i >= 2 && i + 2 < width) {
        const uint16_t* p = line + i - 2;
        sum = c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3] * p[3] + c[4] * p[4];
    } else {
        for (int32_t k = -2; k <= 2; ++k)
            if (i + k >= 0 && i + k < width) sum += c[k + 2] * line[i + k];
    }
    // The taps sum to one, so only rounding can push a white sample past the top code.
    return sum >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(sum);
}

class Filters {
public:
    // Filter a whole line in place.
    static void palLumaFirFilter(std::span<uint16_t> line);
    static void ntscLumaFirFilter(std::span<uint16_t> line);
    static void palMLumaFirFilter(std::span<uint16_t> line);
    static void lumaFirFilter(std::span<uint16_t> line, const LumaFilterCoeffs& coeffs);
};

}  // namespace tsr::dropout
