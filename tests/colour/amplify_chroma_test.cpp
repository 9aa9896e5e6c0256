// amplify_chroma in the real core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "colour_clips.h"

namespace tsr::test {
namespace {

using ArgSetter = std::function<void(Args&)>;

// Runs amplify_chroma on small constant-colour clips and checks the first pixel, the frame
// properties and the error texts. The clip's format and matrix tag decide the route: scaled in
// place, taken through a float intermediate, or moved to the analog matrix and back. Errors are
// tested at two moments: those known from the arguments and format appear when the filter is
// created, and those that depend on frame properties appear when a frame is requested. The setter
// built here captures the gain by value, so it can be stored in a case table and applied later.
ArgSetter gain(double value) {
    return [value](Args& a) { a.set("gain", value); };
}

// Primaries 5 are accepted by the filter, so in the tests that use these tags the matrix alone
// decides how the chroma is treated.
Props palWithMatrix(int64_t matrix) { return {{"_Primaries", 5}, {"_Transfer", 1}, {"_Matrix", matrix}}; }

// Creation must succeed here, but a frame error is left in the returned frame for the caller,
// which lets the frame error test use the same helper.
Frame amplifiedFrame(VsCore& host, const Clip& input, double value) {
    const Result result = applyTo(host, "amplify_chroma", input, gain(value));
    EXPECT_EQ(result.error, "");
    return result.clip.frame(0);
}

TEST(AmplifyChroma, GainOfOneReturnsTheInputItself) {
    VsCore host;
    const Clip input = colourClip(host, kYuv444Ps, {0.5, 0.1, -0.1}, kPalProps);
    const Result result = applyTo(host, "amplify_chroma", input, gain(1.0));
    ASSERT_EQ(result.error, "");
    // Comparing node pointers proves that no filter was put in the chain; equal pixels would not
    // show that.
    EXPECT_EQ(result.clip.node(), input.node());
}

// Float 4:4:4 on the analog matrix is scaled directly: luma untouched, chroma exactly times the gain.
TEST(AmplifyChroma, AnalogFloatIsScaledDirectly) {
    VsCore host;
    for (int64_t matrix : {4, 5, 6}) {
        // The subsampled formats must give the same exact product as 4:4:4, since scaling a chroma
        // sample needs no neighbours.
        for (const Format format : {kYuv444Ps, kYuv440Ps, kYuv420Ps}) {
            const Clip input = colourClip(host, format, {0.5, 0.1, -0.2}, palWithMatrix(matrix));
            const Frame frame = amplifiedFrame(host, input, 1.5);
            ASSERT_TRUE(frame.ok()) << frame.error();
            // The expected products are computed in float and then widened, because the comparison
            // is exact: 0.15 written as a double differs from 0.1f * 1.5f.
            EXPECT_EQ(firstPixel(frame), (std::vector<double>{0.5f, 0.1f * 1.5f, -0.2f * 1.5f}));
            EXPECT_EQ(frame.integer("_Matrix"), matrix);
        }
    }
}

// Integer input goes through a float intermediate and back.
TEST(AmplifyChroma, IntegerInputIsAmplifiedThroughFloat) {
    VsCore host;
    for (const Format format : {kYuv444P8, kYuv420P8, kYuv440P8}) {
        const Clip input = colourClip(host, format, {120, 138, 110}, palWithMatrix(5));
        const Frame frame = amplifiedFrame(host, input, 2.0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        // 8-bit chroma is centred on 128, and the gain applies to the distance from it: 138 is +10
        // and becomes 148, 110 is -18 and becomes 92. Luma stays at 120.
        EXPECT_EQ(firstPixel(frame), (std::vector<double>{120, 148, 92}));
        // The vertical subsampling must match the input again after the trip through float.
        EXPECT_EQ(vsApi()->getVideoFrameFormat(frame.get())->subSamplingH, format.ssH);
    }
}

// Half-float samples are not scaled in place: they go through the float intermediate too.
TEST(AmplifyChroma, HalfFloatIsAmplifiedThroughFloat) {
    VsCore host;
    // The three values are powers of two apart from their sign, so doubling the chroma and
    // converting to half-float and back loses nothing.
    const Clip input = colourClip(host, {cfYUV, stFloat, 16, 0, 0}, {0.5, 0.125, -0.25}, palWithMatrix(5));
    const Frame frame = amplifiedFrame(host, input, 2.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // Read as raw 16-bit patterns, which makes the comparison exact.
    const uint16_t half[3] = {frame.at<uint16_t>(0, 0, 0), frame.at<uint16_t>(1, 0, 0), frame.at<uint16_t>(2, 0, 0)};
    EXPECT_EQ(half[0], 0x3800);  // 0.5
    EXPECT_EQ(half[1], 0x3400);  // 0.25
    EXPECT_EQ(half[2], 0xB800);  // -0.5
}

// Colour differences on other axes are moved to the analog matrix, amplified and moved back: a gain
// of 0 leaves no analog colour difference.
TEST(AmplifyChroma, ForeignMatrixGoesThroughTheAnalogOne) {
    VsCore host;
    const Clip input = colourClip(host, kYuv444Ps, {0.5, 0.1, -0.2}, palWithMatrix(1));
    const Result result = applyTo(host, "amplify_chroma", input, gain(0.0));
    ASSERT_EQ(result.error, "");
    const Frame out = result.clip.frame(0);
    ASSERT_TRUE(out.ok()) << out.error();
    // The clip must come back on its own matrix; the analog one is used only inside the filter.
    EXPECT_EQ(out.integer("_Matrix"), 1);
    // Converted to matrix 6 to measure the colour differences on the axes where the gain was
    // applied. The small tolerance below allows for float rounding across the matrix steps.
    const Clip analog = resized(host, result.clip, kYuv444Ps, [](Args& a) { a.set("matrix", 6); });
    const std::vector<double> pixel = firstPixel(analog.frame(0));
    EXPECT_NEAR(pixel[1], 0.0, 1e-6);
    EXPECT_NEAR(pixel[2], 0.0, 1e-6);
}

TEST(AmplifyChroma, RgbIsAmplifiedOnTheAnalogMatrix) {
    VsCore host;
    const Clip input = colourClip(host, kRgb24, {200, 100, 50}, kPalRgbProps);
    const Result result = applyTo(host, "amplify_chroma", input, gain(0.0));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.clip.info().format.colorFamily, cfRGB);
    const std::vector<double> pixel = firstPixel(result.clip.frame(0));
    // With no chroma left, the three channels equal the analog luma: 59.8 + 58.7 + 5.7 = 124.2.
    // BT.709 weights would give about 117.7, well outside the tolerance of 1, so the test also
    // shows which matrix was used.
    const double luma = 0.299 * 200 + 0.587 * 100 + 0.114 * 50;
    for (double value : pixel) EXPECT_NEAR(value, luma, 1.0);
}

TEST(AmplifyChroma, UpperCaseFilterNameIsAccepted) {
    VsCore host;
    // Matrix 1 on a 4:2:0 clip makes the filter change axes, which involves resampling the chroma,
    // so the named resampler matters here.
    const Clip input = colourClip(host, kYuv420P8, {120, 138, 110}, palWithMatrix(1));
    const Result result =
        applyTo(host, "amplify_chroma", input, [](Args& a) { a.set("gain", 2.0).set("resample_filter_uv", "Spline36"); });
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.clip.frame(0).ok());
}

// A case that must fail when the filter is created; the message is given without the filter-name
// prefix.
struct ErrorCase {
    const char* name;
    Format input;
    ArgSetter args;
    std::string message;
};

TEST(AmplifyChroma, CreationErrorsNameWhatIsWrong) {
    // The filter case passes "Box" but expects 'box' in the message: the name is lowercased before
    // it is looked up and reported.
    const ErrorCase cases[] = {
        {"gray", kGrayS, gain(2.0), "GRAY input carries no chroma to amplify"},
        {"negative_gain", kYuv444Ps, gain(-0.5), "gain must be 0.0 or greater; 0.0 leaves a monochrome picture"},
        {"filter", kYuv444Ps, [](Args& a) { a.set("gain", 2.0).set("resample_filter_uv", "Box"); },
         "resample_filter_uv value 'box' not recognized; expected one of: point, bilinear, bicubic, spline16, spline36, "
         "spline64, lanczos"},
    };
    VsCore host;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No colour or properties are set, since these errors must arise from the format and
        // arguments alone.
        const Clip input = colourClip(host, c.input, {}, {});
        const Result result = applyTo(host, "amplify_chroma", input, c.args);
        EXPECT_EQ(result.error, "amplify_chroma: " + c.message);
        EXPECT_FALSE(result.clip);
    }
    Args blank;
    // Built directly with BlankClip because colourClip has no way to ask for a clip whose
    // dimensions vary.
    blank.set("varsize", 1);
    const Result variable = host.invokeIn("com.vapoursynth.std", "BlankClip", blank);
    EXPECT_EQ(applyTo(host, "amplify_chroma", variable.clip, gain(2.0)).error,
              "amplify_chroma: clips with variable format or dimensions are not supported");
}

// A case whose filter is created without error and whose frame request then fails because of the
// tagged properties.
struct FrameErrorCase {
    const char* name;
    Format input;
    Props props;
    std::string message;
};

TEST(AmplifyChroma, FrameErrorsNameTheProperty) {
    const std::string notAnalog =
        "_Primaries frame property value 1 is not analog-era colorimetry, and no era outside it built its color "
        "differences this way; there is also no telling what the picture was originally broadcast in. Amplify before "
        "modernize_chromaticity (or another conversion) rather than after. Accepted: 4 (NTSC-1953), 5 (EBU), 6 (SMPTE "
        "ST 170), 7 (SMPTE ST 240), or 2/absent for unknown";
    const std::string unknownMatrix =
        "input matrix unknown: no usable _Matrix frame property, so the color differences to amplify can't be "
        "identified; tag the clip (std.SetFrameProps(_Matrix=6) for an analog decode) or convert it with resize first";
    // The primaries are rejected in float, integer and RGB input alike, so the three processing
    // routes share that check. The last case differs from the 4:4:0 clips that succeed above only
    // in its matrix: 5 can be scaled in place, while 1 would need the line-alternating chroma to
    // be resampled.
    const FrameErrorCase cases[] = {
        {"primaries_709_float", kYuv444Ps, {{"_Primaries", 1}, {"_Matrix", 5}}, notAnalog},
        {"primaries_709_integer", kYuv420P8, {{"_Primaries", 1}, {"_Matrix", 5}}, notAnalog},
        {"primaries_709_rgb", kRgbS, {{"_Primaries", 1}}, notAnalog},
        {"no_matrix", kYuv444Ps, {{"_Primaries", 5}}, unknownMatrix},
        {"matrix_2", kYuv444P8, {{"_Primaries", 5}, {"_Matrix", 2}}, unknownMatrix},
        {"matrix_3", kYuv444Ps, {{"_Primaries", 5}, {"_Matrix", 3}},
         "the resize plugin offers no conversion for _Matrix frame property value 3"},
        {"secam_709", kYuv440P8, {{"_Primaries", 5}, {"_Matrix", 1}},
         "_Matrix frame property value 1 puts the color differences on other axes, and moving them onto the analog "
         "ones would resample this clip's chroma: 4:4:0 chroma is not resampled automatically: if this is SECAM from "
         "decode_4fsc_video, the chroma planes are a line-sequential Db/Dr lattice that plain resampling would blend; "
         "realign with resample_secam, or fill_secam_by_delay for the classic delay-line treatment"},
    };
    VsCore host;
    for (const FrameErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip input = colourClip(host, c.input, {}, c.props);
        const Frame frame = amplifiedFrame(host, input, 2.0);
        EXPECT_FALSE(frame.ok());
        // Matched as a substring, unlike the creation errors, so text around the filter's own
        // message is allowed.
        EXPECT_THAT(frame.error(), ::testing::HasSubstr("amplify_chroma: " + c.message));
    }
}

}  // namespace
}  // namespace tsr::test
