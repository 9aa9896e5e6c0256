/*
 * Parses and names the two precision settings and derives the colour-difference coefficients from
 * them. One setting picks the luma weights, the other the U and V scales, and the remaining fields
 * are computed from those, so a set stays consistent. Parsing is case-sensitive and gives no value
 * for other text.
 */
#include "output/color_conversion.h"

namespace tsr::color {

std::optional<ColorDifferencePrecision> parseColorDifferencePrecision(std::string_view text) {
    if (text == "classic") return ColorDifferencePrecision::Classic;
    if (text == "modern") return ColorDifferencePrecision::Modern;
    return std::nullopt;
}

std::optional<BroadcastScalingPrecision> parseBroadcastScalingPrecision(std::string_view text) {
    if (text == "classic") return BroadcastScalingPrecision::Classic;
    if (text == "modern") return BroadcastScalingPrecision::Modern;
    if (text == "scientific") return BroadcastScalingPrecision::Scientific;
    return std::nullopt;
}

std::string colorDifferencePrecisionName(ColorDifferencePrecision value) {
    return value == ColorDifferencePrecision::Classic ? "classic" : "modern";
}

std::string broadcastScalingPrecisionName(BroadcastScalingPrecision value) {
    switch (value) {
        case BroadcastScalingPrecision::Classic: return "classic";
        case BroadcastScalingPrecision::Modern: return "modern";
        default: return "scientific";
    }
}

ColorConversion resolveColorConversion(ColorDifferencePrecision differencePrecision,
                                       BroadcastScalingPrecision scalingPrecision) {
    const bool modern = differencePrecision != ColorDifferencePrecision::Classic;
    ColorConversion c{};
    c.kR = modern ? 0.299 : 0.3;
    c.kB = modern ? 0.114 : 0.11;
    // Taking the remainder makes the weights sum to 1: 1 − 0.299 − 0.114 = 0.587, or 0.59 for the
    // classic pair.
    c.kG = 1.0 - c.kR - c.kB;
    switch (scalingPrecision) {
        case BroadcastScalingPrecision::Classic:
            c.uScale = 0.493;
            c.vScale = 0.877;
            break;
        case BroadcastScalingPrecision::Modern:
            c.uScale = 0.492111;
            c.vScale = 0.877283;
            break;
        default:
            c.uScale = 0.49211104112248355;
            c.vScale = 0.8772832199381787;
            break;
    }
    c.twoOneMinusKb = 2.0 * (1.0 - c.kB);
    c.twoOneMinusKr = 2.0 * (1.0 - c.kR);
    // Cb is (B − Y) / (2(1 − kB)), so one factor undoes uScale and applies that division: 1 /
    // (1.772 · 0.492111) ≈ 1.1468 with both settings modern.
    c.uToCb = 1.0 / (c.twoOneMinusKb * c.uScale);
    c.vToCr = 1.0 / (c.twoOneMinusKr * c.vScale);
    c.vToR = 1.0 / c.vScale;
    // Y = kR·R + kG·G + kB·B gives G − Y = −(kB·(B − Y) + kR·(R − Y)) / kG, hence the negative
    // signs.
    c.uToG = -c.kB / (c.kG * c.uScale);
    c.vToG = -c.kR / (c.kG * c.vScale);
    c.uToB = 1.0 / c.uScale;
    return c;
}

}  // namespace tsr::color
