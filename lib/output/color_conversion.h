#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Colour-difference coefficients shared by the decoders and the output writer.
namespace tsr::color {

enum class ColorDifferencePrecision : int32_t { Classic = 0, Modern = 1 };
enum class BroadcastScalingPrecision : int32_t { Classic = 0, Modern = 1, Scientific = 2 };

// Decoders produce U = uScale·(B − Y) and V = vScale·(R − Y); the derived fields undo that scaling.
struct ColorConversion {
    double kR;
    double kG;
    double kB;
    double uScale;
    double vScale;
    double twoOneMinusKb;  // 2(1 − kB): Cb excursion of pure blue
    double twoOneMinusKr;  // 2(1 − kR): Cr excursion of pure red
    double uToCb;
    double vToCr;
    double vToR;
    double uToG;
    double vToG;
    double uToB;
};

std::optional<ColorDifferencePrecision> parseColorDifferencePrecision(std::string_view text);
std::optional<BroadcastScalingPrecision> parseBroadcastScalingPrecision(std::string_view text);
std::string colorDifferencePrecisionName(ColorDifferencePrecision value);
std::string broadcastScalingPrecisionName(BroadcastScalingPrecision value);

ColorConversion resolveColorConversion(ColorDifferencePrecision differencePrecision,
                                       BroadcastScalingPrecision scalingPrecision);

}  // namespace tsr::color
