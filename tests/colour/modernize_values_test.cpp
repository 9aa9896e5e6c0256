// modernize_chromaticity's numbers in the real core, against values worked out here from the
// standards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "colour_clips.h"

namespace tsr::test {
namespace {

using ArgSetter = std::function<void(Args&)>;

// _Transfer 8 is linear light and _Matrix 0 is RGB, so the input numbers are light levels and no
// input curve enters the expected values.
const Props kLinearPal{{"_Primaries", 5}, {"_Transfer", 8}, {"_Matrix", 0}};

// The two branches meet at beta, where both give about 0.0812. A negative e takes the linear
// branch and stays negative, so clamping is left to the caller.
double bt2020Oetf(double e) {
    const double alpha = 1.09929682680944, beta = 0.018053968510807;
    return e < beta ? 4.5 * e : alpha * std::pow(e, 0.45) - (alpha - 1.0);
}

// The branches meet at 1/12, where sqrt(0.25) = 0.5 and the logarithm cancels against c to give
// 0.5 too. Scene light 1 gives about 1.
double hlgOetf(double e) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
}

// Takes absolute luminance in cd/m²: 10000 gives 1, because c1 + c2 = 1 + c3.
double pqEncode(double luminance) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(luminance / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Pixel (0, 0) of the filter's first frame.
std::vector<double> convert(VsCore& host, Format format, const std::vector<double>& colour, const Props& props,
                            const ArgSetter& args) {
    const Clip input = colourClip(host, format, colour, props);
    const Result result = applyTo(host, "modernize_chromaticity", input, args);
    // EXPECT instead of ASSERT, because ASSERT needs a function returning void. After a failure an
    // empty vector goes back, and the size check in the caller stops it before indexing.
    EXPECT_EQ(result.error, "");
    if (!result.clip) return {};
    const Frame frame = result.clip.frame(0);
    EXPECT_TRUE(frame.ok()) << frame.error();
    return frame.ok() ? firstPixel(frame) : std::vector<double>{};
}

void expectPixel(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    // Guards the indexing below. It leaves only this helper, so a table loop goes on with its next
    // row.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p) EXPECT_NEAR(actual[p], expected[p], tolerance) << "plane " << p;
}

// There is no matrix_s: RGB input stays RGB without it, whereas YUV input would be refused for
// want of an output matrix.
const ArgSetter kLinear709Rgb = [](Args& a) { a.set("primaries_s", "bt709").set("transfer_s", "linear"); };

// colour is in the units of the input format, expected and tolerance in those of the output. A
// tolerance of 0 asks for exact code values.
struct ValueCase {
    const char* name;
    Format input;
    std::vector<double> colour;
    Props props;
    ArgSetter args;
    std::vector<double> expected;
    double tolerance;
};

TEST(ModernizeValues, LevelsRangesAndCurves) {
    // The output curve is the one that _Transfer 1 selects for the input, so for neutral grey the
    // curves cancel and the 8-bit code shows just the range handling.
    const ArgSetter rgb24 = [](Args& a) { a.set("primaries_s", "bt709").set("transfer_s", "1886").set("matrix_s", "rgb"); };
    const double grey = std::pow(0.5, 2.4);
    // XYZ of D65 from its xy at Y = 1: about 0.9505, 1 and 1.0891.
    const double d65[3] = {0.3127 / 0.329, 1.0, (1 - 0.3127 - 0.329) / 0.329};
    // In the range rows, code 235 read as limited is (235 - 16) / 219 = 1, so 255 in full-range
    // RGB; read as full it is 235 / 255 and comes back as 235. Code 254 read as limited is 238 /
    // 219, about 1.09, and is clamped to 255. When the two range properties disagree, _ColorRange
    // decides.
    const ValueCase cases[] = {
        // _Transfer 1 is the BT.1886 display at Lw 1, Lb 0: a pure 2.4 power.
        {"bt709_is_power_24", kRgbS, {0.5, 0.5, 0.5}, kPalRgbProps, kLinear709Rgb, {grey, grey, grey}, 2e-6},
        {"hdtv_grey_round_trip", kYuv444Ps, {0.5, 0, 0}, kPalProps, [](Args& a) { a.set("output_preset", "hdtv"); },
         {0.5, 0, 0}, 2e-6},
        // Integer YUV without range properties is limited; RGB is full.
        {"limited_by_default", kYuv444P8, {235, 128, 128}, {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}}, rgb24,
         {255, 255, 255}, 0},
        {"full_by_color_range", kYuv444P8, {235, 128, 128}, {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}, {"_ColorRange", 0}},
         rgb24, {235, 235, 235}, 0},
        {"full_by_range", kYuv444P8, {235, 128, 128}, {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}, {"_Range", 1}},
         rgb24, {235, 235, 235}, 0},
        {"color_range_wins", kYuv444P8, {235, 128, 128},
         {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}, {"_ColorRange", 1}, {"_Range", 1}}, rgb24,
         {255, 255, 255}, 0},
        {"rgb_full_by_default", kRgb24, {235, 235, 235}, {{"_Primaries", 5}, {"_Transfer", 1}}, rgb24, {235, 235, 235}, 0},
        {"super_white_clamped", kYuv444P8, {254, 128, 128}, {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", 5}}, rgb24,
         {255, 255, 255}, 0},
        {"limited_16bit_out", kYuv444P16, {0xEB00, 0x8000, 0x8000}, kPalProps,
         [](Args& a) { a.set("output_preset", "hdtv"); }, {0xEB00, 0x8000, 0x8000}, 0},
        // PQ with nominal luminance 100 puts linear 1.0 at about 0.508.
        {"pq_100", kRgbS, {1, 1, 1}, kLinearPal,
         [](Args& a) { a.set("primaries_s", "bt2020").set("transfer_s", "pq"); },
         {pqEncode(100), pqEncode(100), pqEncode(100)}, 2e-5},
        {"pq_1000", kRgbS, {1, 1, 1}, kLinearPal,
         [](Args& a) { a.set("primaries_s", "bt2020").set("transfer_s", "pq").set("nominal_luminance", 1000.0); },
         {pqEncode(1000), pqEncode(1000), pqEncode(1000)}, 2e-5},
        // XYZ output is the identity to XYZ: white is D65 at Y = 1, and EBU red has luminance 0.222.
        {"xyz_white", kRgbS, {1, 1, 1}, kLinearPal,
         [](Args& a) { a.set("primaries_s", "xyz").set("transfer_s", "linear"); }, {d65[0], d65[1], d65[2]}, 2e-6},
        {"xyz_adapted_white", kRgbS, {1, 1, 1}, kLinearPal,
         [](Args& a) { a.set("primaries_s", "xyz").set("transfer_s", "linear").set("chromatic_adaptation", 1); },
         {1, 1, 1}, 2e-6},
        // Illuminant C white adapted to D65 stays white; without adaptation it does not.
        {"adapted_c_white", kRgbS, {1, 1, 1}, kLinearPal,
         [](Args& a) {
             a.set("primaries_in_s", "ntsc-1953").set("chromatic_adaptation", 1);
             kLinear709Rgb(a);
         },
         {1, 1, 1}, 2e-6},
    };
    VsCore host;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectPixel(convert(host, c.input, c.colour, c.props, c.args), c.expected, c.tolerance);
    }
}

// Out-of-gamut light is clamped by the curve: NTSC-1953 green lies outside BT.709.
TEST(ModernizeValues, NegativeLightBecomesZero) {
    VsCore host;
    const std::vector<double> out = convert(host, kRgbS, {0, 1, 0}, kLinearPal, [](Args& a) {
        a.set("primaries_in_s", "ntsc-1953").set("output_preset", "srgb");
    });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(ModernizeValues, XyzRedHasTheEbuLuminance) {
    VsCore host;
    const std::vector<double> out = convert(host, kRgbS, {1, 0, 0}, kLinearPal, [](Args& a) {
        a.set("primaries_s", "xyz").set("transfer_s", "linear");
    });
    ASSERT_EQ(out.size(), 3u);
    // Plane 1 is Y, and x is X / (X + Y + Z), so the two checks tie down both the scale and the
    // direction of the red vector.
    EXPECT_NEAR(out[1], 0.2220, 5e-4);
    EXPECT_NEAR(out[0] / (out[0] + out[1] + out[2]), 0.64, 1e-6);  // the red primary's x
}

TEST(ModernizeValues, UnadaptedWhiteMovesWithTheData) {
    VsCore host;
    const std::vector<double> out =
        convert(host, kRgbS, {1, 1, 1}, kLinearPal, [](Args& a) {
            a.set("primaries_in_s", "ntsc-1953");
            kLinear709Rgb(a);
        });
    ASSERT_EQ(out.size(), 3u);
    // Adaptation is left off, in contrast to the adapted_c_white row. Illuminant C is bluer than
    // D65, so red and blue drift apart; only a minimum gap is asked for.
    EXPECT_GT(std::abs(out[0] - out[2]), 0.03);
}

// HLG output is the BT.2100 OETF of scene light, and scene light is display light taken back
// through the OOTF on luminance (gamma 1.2), not on each channel: hue is kept.
TEST(ModernizeValues, HlgTakesDisplayLightBackOnLuminance) {
    VsCore host;
    // A coloured pixel is needed: for grey, y equals f, and f * y^(-1/6) = f^(5/6) is the same as
    // the per-channel form.
    const std::vector<double> colour{0.6, 0.3, 0.1};
    // Taken from the filter itself with linear output, so the primaries conversion is the same in
    // both runs and only the HLG step is under test.
    const std::vector<double> display = convert(host, kRgbS, colour, kLinearPal, [](Args& a) {
        a.set("primaries_s", "bt2020").set("transfer_s", "linear");
    });
    const std::vector<double> hlg = convert(host, kRgbS, colour, kLinearPal, [](Args& a) {
        a.set("primaries_s", "bt2020").set("transfer_s", "hlg");
    });
    ASSERT_EQ(display.size(), 3u);
    ASSERT_EQ(hlg.size(), 3u);
    std::vector<double> f(3);
    for (int i = 0; i < 3; ++i) f[i] = display[i] * 100.0 / 1000.0;  // nominal 100 on a 1000 cd/m² display
    const double y = 0.2627 * f[0] + 0.678 * f[1] + 0.0593 * f[2];
    for (int i = 0; i < 3; ++i) {
        // The exponent is -1/6, so a luminance of 0.1 scales all three channels by about 1.47.
        EXPECT_NEAR(hlg[i], hlgOetf(f[i] * std::pow(y, (1 - 1.2) / 1.2)), 2e-5) << i;
    }
    // The per-channel form would give a visibly different signal.
    double largest = 0;
    for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(hlg[i] - hlgOetf(std::pow(f[i], 1 / 1.2))));
    EXPECT_GT(largest, 0.01);
}

// BT.2020 constant luminance: Y'c from linear luminance, and the published divisors.
TEST(ModernizeValues, ConstantLuminanceFollowsBt2020) {
    VsCore host;
    // Positive Cb and negative Cr put blue above the luma and red below it, so the checks use one
    // divisor for a positive difference and one for a negative.
    const std::vector<double> colour{0.7, 0.2, -0.1};
    const std::vector<double> linear = convert(host, kYuv444Ps, colour, kPalProps, [](Args& a) {
        a.set("primaries_s", "bt2020").set("transfer_s", "linear").set("matrix_s", "rgb");
    });
    const std::vector<double> cl = convert(host, kYuv444Ps, colour, kPalProps, [](Args& a) { a.set("matrix_s", "2020cl"); });
    ASSERT_EQ(linear.size(), 3u);
    ASSERT_EQ(cl.size(), 3u);
    const double yc = 0.2627 * linear[0] + 0.678 * linear[1] + 0.0593 * linear[2];
    const double ycPrime = bt2020Oetf(yc);
    const double db = bt2020Oetf(std::max(linear[2], 0.0)) - ycPrime;
    const double dr = bt2020Oetf(std::max(linear[0], 0.0)) - ycPrime;
    EXPECT_NEAR(cl[0], ycPrime, 2e-5);
    // The divisors bring the largest differences to half a unit on either side: -0.9702 / 1.9404 =
    // -0.5 and 0.7908 / 1.5816 = 0.5.
    EXPECT_NEAR(cl[1], db / (db <= 0 ? 1.9404 : 1.5816), 2e-4);
    EXPECT_NEAR(cl[2], dr / (dr <= 0 ? 1.7184 : 0.9936), 2e-4);
}

// A 4:2:0 clip is upsampled, converted and brought back to 4:2:0: flat colour survives.
TEST(ModernizeValues, SubsampledInputComesBackAtItsOwnSubsampling) {
    VsCore host;
    const std::vector<double> colour{30000, 36000, 28000};
    const ArgSetter pq = [](Args& a) { a.set("output_preset", "bt2100-pq"); };
    const std::vector<double> full = convert(host, kYuv444P16, colour, kPalProps, pq);
    const std::vector<double> subsampled = convert(host, kYuv420P16, colour, kPalProps, pq);
    // The 4:4:4 run is the reference, so only the resampling can make a difference; two 16-bit
    // codes leave room for its rounding.
    expectPixel(subsampled, full, 2);
}

}  // namespace
}  // namespace tsr::test
