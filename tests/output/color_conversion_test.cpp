/*
 * Pins the names, constants and derived fields of the colour conversion. The tests check which
 * strings parse to which precision, then which constants each pair of precisions resolves to and
 * how the other fields follow from them. A last test takes one colour to Y, U, V and back, which
 * checks the inverse fields by their effect instead of by their formulas.
 */
#include <gtest/gtest.h>

#include "output/color_conversion.h"

namespace {

using tsr::color::BroadcastScalingPrecision;
using tsr::color::ColorDifferencePrecision;

TEST(ColorConversion, PrecisionNamesParseExactly) {
    EXPECT_EQ(tsr::color::parseColorDifferencePrecision("classic"), ColorDifferencePrecision::Classic);
    EXPECT_EQ(tsr::color::parseColorDifferencePrecision("modern"), ColorDifferencePrecision::Modern);
    // "scientific" names a broadcast scaling but no colour difference precision, so this parser
    // has to refuse it.
    EXPECT_EQ(tsr::color::parseColorDifferencePrecision("scientific"), std::nullopt);
    EXPECT_EQ(tsr::color::parseColorDifferencePrecision("Modern"), std::nullopt);
    EXPECT_EQ(tsr::color::parseBroadcastScalingPrecision("classic"), BroadcastScalingPrecision::Classic);
    EXPECT_EQ(tsr::color::parseBroadcastScalingPrecision("modern"), BroadcastScalingPrecision::Modern);
    EXPECT_EQ(tsr::color::parseBroadcastScalingPrecision("scientific"), BroadcastScalingPrecision::Scientific);
    EXPECT_EQ(tsr::color::parseBroadcastScalingPrecision(""), std::nullopt);
    // Parsing neither trims nor ignores case, so one trailing space is enough to give nullopt.
    EXPECT_EQ(tsr::color::parseBroadcastScalingPrecision("scientific "), std::nullopt);

    EXPECT_EQ(tsr::color::colorDifferencePrecisionName(ColorDifferencePrecision::Classic), "classic");
    EXPECT_EQ(tsr::color::colorDifferencePrecisionName(ColorDifferencePrecision::Modern), "modern");
    // A value outside the enum still gets a name, and the fallbacks differ: 7 reads as "modern"
    // here, while 9 reads as "scientific" for the scaling.
    EXPECT_EQ(tsr::color::colorDifferencePrecisionName(static_cast<ColorDifferencePrecision>(7)), "modern");
    EXPECT_EQ(tsr::color::broadcastScalingPrecisionName(BroadcastScalingPrecision::Classic), "classic");
    EXPECT_EQ(tsr::color::broadcastScalingPrecisionName(BroadcastScalingPrecision::Modern), "modern");
    EXPECT_EQ(tsr::color::broadcastScalingPrecisionName(static_cast<BroadcastScalingPrecision>(9)), "scientific");
}

// An expected row holds only the four constants that the two precisions select; the test computes
// the remaining fields from them.
struct Coefficients {
    ColorDifferencePrecision difference;
    BroadcastScalingPrecision scaling;
    double kR, kB, uScale, vScale;
};

TEST(ColorConversion, CoefficientTable) {
    // The last row mixes Classic with Scientific: the difference precision alone picks kR and kB,
    // the scaling precision alone picks uScale and vScale.
    const Coefficients cases[] = {
        {ColorDifferencePrecision::Classic, BroadcastScalingPrecision::Classic, 0.3, 0.11, 0.493, 0.877},
        {ColorDifferencePrecision::Modern, BroadcastScalingPrecision::Modern, 0.299, 0.114, 0.492111, 0.877283},
        {ColorDifferencePrecision::Modern, BroadcastScalingPrecision::Scientific, 0.299, 0.114,
         0.49211104112248355, 0.8772832199381787},
        {ColorDifferencePrecision::Classic, BroadcastScalingPrecision::Scientific, 0.3, 0.11,
         0.49211104112248355, 0.8772832199381787},
    };
    for (const Coefficients& c : cases) {
        SCOPED_TRACE(testing::Message() << "kR " << c.kR << " uScale " << c.uScale);
        const tsr::color::ColorConversion cc = tsr::color::resolveColorConversion(c.difference, c.scaling);
        // These comparisons are exact, so regrouping a formula in the implementation can fail the
        // test through a change in the last bit.
        EXPECT_EQ(cc.kR, c.kR);
        EXPECT_EQ(cc.kB, c.kB);
        EXPECT_EQ(cc.kG, 1.0 - c.kR - c.kB);
        EXPECT_EQ(cc.uScale, c.uScale);
        EXPECT_EQ(cc.vScale, c.vScale);
        EXPECT_EQ(cc.twoOneMinusKb, 2.0 * (1.0 - c.kB));
        EXPECT_EQ(cc.twoOneMinusKr, 2.0 * (1.0 - c.kR));
        EXPECT_EQ(cc.uToCb, 1.0 / (2.0 * (1.0 - c.kB) * c.uScale));
        EXPECT_EQ(cc.vToCr, 1.0 / (2.0 * (1.0 - c.kR) * c.vScale));
        EXPECT_EQ(cc.vToR, 1.0 / c.vScale);
        // Green has no difference signal of its own. Solving Y = kR R + kG G + kB B for G - Y
        // gives -(kB / kG)(B - Y) - (kR / kG)(R - Y), and dividing by the scales turns this into
        // factors for U and V.
        EXPECT_EQ(cc.uToG, -c.kB / (cc.kG * c.uScale));
        EXPECT_EQ(cc.vToG, -c.kR / (cc.kG * c.vScale));
        EXPECT_EQ(cc.uToB, 1.0 / c.uScale);
    }
}

// U = uScale(B − Y), V = vScale(R − Y) must come back to R, G, B through the inverse fields.
TEST(ColorConversion, InverseFieldsUndoTheScaling) {
    const auto cc = tsr::color::resolveColorConversion(ColorDifferencePrecision::Modern,
                                                       BroadcastScalingPrecision::Scientific);
    const double r = 0.8, g = 0.3, b = 0.1;
    // With these inputs y is 0.2392 + 0.1761 + 0.0114 = 0.4267, which makes u about -0.161 and v
    // about 0.327, so both signs of colour difference are covered.
    const double y = cc.kR * r + cc.kG * g + cc.kB * b;
    const double u = cc.uScale * (b - y), v = cc.vScale * (r - y);
    EXPECT_NEAR(y + cc.vToR * v, r, 1e-12);
    EXPECT_NEAR(y + cc.uToG * u + cc.vToG * v, g, 1e-12);
    EXPECT_NEAR(y + cc.uToB * u, b, 1e-12);
    // Pure blue reaches Cb = 0.5, pure red Cr = 0.5.
    EXPECT_NEAR(cc.uScale * (1.0 - cc.kB) * cc.uToCb, 0.5, 1e-12);
    EXPECT_NEAR(cc.vScale * (1.0 - cc.kR) * cc.vToCr, 0.5, 1e-12);
}

}  // namespace
