/*
 * Checks what a successful mono decode delivers: clip format, frame properties and sample values,
 * for PAL and NTSC, for each colour family and for unusual windows and sources. A typical test
 * decodes a capture through the host, takes one frame, compares its properties with constants and
 * then compares its planes with a library decode given the same format and window. Further tests
 * cover widescreen metadata, a file cut short while its clip is open, separate luma and chroma
 * files, and real captures when they are present.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "library_reference.h"
#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

using ::testing::HasSubstr;

// Expected values for one line system. Some serve twice: the primaries number is also the expected
// matrix, and the frame rate fraction turned over is the expected frame duration.
struct SystemCase {
    const char* name;
    // A function rather than a path, so the capture is requested only when its case runs.
    std::string (*capture)();
    int width, height;
    int64_t fpsNum, fpsDen;
    int64_t primaries, fieldBased, sarNum, sarDen;
    // Used both for the AnalogFirst and AnalogLast properties and as the window of the library
    // decode, so filter and reference cover the same area.
    ReferenceWindow window;
};

TEST(DecodeFrames, ClipAndFramePropertiesFollowTheLineSystem) {
    const SystemCase cases[] = {
        {"PAL", palCapture, 948, 576, 25, 1, 5, 2, 259, 311, {0, 947, 23, 623}},
        // The top of the NTSC window is line 283, a second-field line: the frame is bottom field first.
        {"NTSC", ntscCapture, 768, 486, 30000, 1001, 6, 1, 352, 413, {0, 767, 283, 263}},
    };
    VsCore host;
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = decodeMono(host, c.capture());
        ASSERT_EQ(result.error, "");
        const VSVideoInfo& vi = result.clip.info();
        EXPECT_EQ(vi.format.colorFamily, cfGray);
        EXPECT_EQ(vi.format.sampleType, stFloat);
        EXPECT_EQ(vi.format.bitsPerSample, 32);
        EXPECT_EQ(vi.width, c.width);
        EXPECT_EQ(vi.height, c.height);
        EXPECT_EQ(vi.numFrames, 2);
        EXPECT_EQ(vi.fpsNum, c.fpsNum);
        EXPECT_EQ(vi.fpsDen, c.fpsDen);

        const Frame frame = result.clip.frame(1);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.integer("_Primaries"), c.primaries);
        EXPECT_EQ(frame.integer("_Matrix"), c.primaries);
        EXPECT_EQ(frame.integer("_Transfer"), 1);
        EXPECT_EQ(frame.integer("_ColorRange"), 1);
        EXPECT_EQ(frame.integer("_Range"), 0);
        // In VapourSynth 2 means top field first and 1 bottom field first, which is why PAL
        // expects 2 and NTSC 1.
        EXPECT_EQ(frame.integer("_FieldBased"), c.fieldBased);
        EXPECT_EQ(frame.integer("_SARNum"), c.sarNum);
        EXPECT_EQ(frame.integer("_SARDen"), c.sarDen);
        // A frame lasts the inverse of the frame rate: NTSC at 30000/1001 gives 1001/30000 of a
        // second.
        EXPECT_EQ(frame.integer("_DurationNum"), c.fpsDen);
        EXPECT_EQ(frame.integer("_DurationDen"), c.fpsNum);
        EXPECT_EQ(frame.integer("AnalogFirstActiveSample"), c.window.firstStandardSample);
        EXPECT_EQ(frame.integer("AnalogLastActiveSample"), c.window.lastStandardSample);
        EXPECT_EQ(frame.integer("AnalogFirstActiveLine"), c.window.firstSignalLine);
        EXPECT_EQ(frame.integer("AnalogLastActiveLine"), c.window.lastSignalLine);
        // These belong to chroma, SECAM or dropout output. A plain gray decode must leave them
        // unset instead of giving them a default.
        for (const char* absent : {"_ChromaLocation", "AnalogSecamFirstRowComponent", "AnalogDropoutSpans",
                                   "AnalogDropoutsCorrected"})
            EXPECT_FALSE(frame.has(absent)) << absent;

        LibraryDecode(c.capture(), TSR_DEC_MONO, "grays", c.window).expectSamePlanes(frame, 1, {TSR_PLANE_Y});
    }
}

// One accepted spelling of color_family with the formats and matrix it must lead to. Spellings
// that differ only in case, or gray and grey, expect identical results.
struct FamilyCase {
    const char* colorFamily;
    const char* precision;  // color_difference_precision, or null
    int vsFamily;
    const char* libraryFormat;
    // In the order of the clip's planes, so a swapped pair of colour planes shows up as a
    // mismatch.
    std::vector<int32_t> planes;
    // Depends on more than the family: gray gives 5 by default but 4 with the classic precision,
    // and RGB gives 0.
    int64_t matrix;
};

TEST(DecodeFrames, ColourFamiliesCopyEveryPlaneOfTheLibraryFrame) {
    const FamilyCase cases[] = {
        {"gray", nullptr, cfGray, "grays", {TSR_PLANE_Y}, 5},
        {"gray", "classic", cfGray, "grays", {TSR_PLANE_Y}, 4},
        {"Grey", nullptr, cfGray, "grays", {TSR_PLANE_Y}, 5},
        {"yuv", nullptr, cfYUV, "yuv444ps", {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}, 5},
        {"rgb", nullptr, cfRGB, "rgbs", {TSR_PLANE_R, TSR_PLANE_G, TSR_PLANE_B}, 0},
        {"RGB", nullptr, cfRGB, "rgbs", {TSR_PLANE_R, TSR_PLANE_G, TSR_PLANE_B}, 0},
    };
    VsCore host;
    const ReferenceWindow window{0, 947, 23, 623};
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(std::string(c.colorFamily) + (c.precision ? " classic" : ""));
        const Result result = decodeMono(host, palCapture(), [&](Args& a) {
            a.set("color_family", c.colorFamily);
            // Null leaves the argument out altogether, which tests the filter's default rather
            // than an explicit value.
            if (c.precision) a.set("color_difference_precision", c.precision);
        });
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.clip.info().format.colorFamily, c.vsFamily);
        const Frame frame = result.clip.frame(0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.integer("_Matrix"), c.matrix);
        LibraryDecode(palCapture(), TSR_DEC_MONO, c.libraryFormat, window).expectSamePlanes(frame, 0, c.planes);
    }
}

TEST(DecodeFrames, NegativeSamplesCountBackFromTheRowEnd) {
    VsCore host;
    const Result result = decodeMono(host, palCapture(), [](Args& a) {
        // Negative samples are offset by the 1135-sample PAL row: -20 becomes 1115 and -1 becomes
        // 1134, so the width is 1134 - 1115 + 1 = 20. The frame properties report the converted
        // numbers.
        a.set("first_active_sample", -20).set("last_active_sample", -1);
    });
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.clip.info().width, 20);
    const Frame frame = result.clip.frame(0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_EQ(frame.integer("AnalogFirstActiveSample"), 1115);
    EXPECT_EQ(frame.integer("AnalogLastActiveSample"), 1134);
    // The reference is given the positive numbers, which shows that both forms select the same
    // picture samples.
    LibraryDecode(palCapture(), TSR_DEC_MONO, "grays", {1115, 1134, 23, 623}).expectSamePlanes(frame, 0, {TSR_PLANE_Y});
}

TEST(DecodeFrames, WidescreenCapturesTakeTheirSampleAspectRatio) {
    // Sets the flag in the capture's metadata. The filter gets no widescreen argument, so the flag
    // can reach it only through the sidecar.
    const auto widescreen = [](synth::Capture& capture) { capture.metadata.getVideoParameters().isWidescreen = true; };
    // The same two line systems give 259/311 and 352/413 when the flag is not set.
    const struct {
        synth::Standard standard;
        const char* name;
        int64_t num, den;
    } cases[] = {{synth::Standard::Pal, "pal_wide", 865, 779}, {synth::Standard::Ntsc, "ntsc_wide", 25, 22}};
    VsCore host;
    for (const auto& c : cases) {
        const std::string path =
            synthCapture(c.name, synthOptions(c.standard, 1), synth::SidecarFormat::Json, widescreen);
        const Result result = decodeMono(host, path);
        ASSERT_EQ(result.error, "") << c.name;
        const Frame frame = result.clip.frame(0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.integer("_SARNum"), c.num) << c.name;
        EXPECT_EQ(frame.integer("_SARDen"), c.den) << c.name;
    }
}

TEST(DecodeFrames, AReadErrorFailsOnlyItsFrame) {
    const std::filesystem::path path = captureDir() / "cut_short.tbc";
    // Works on a copy, because the file is cut below and other tests use the shared capture.
    std::filesystem::copy_file(palCapture(), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(palCapture() + ".json", path.string() + ".json",
                               std::filesystem::copy_options::overwrite_existing);
    VsCore host;
    // The clip has to be opened while the file is whole, so that it still promises two frames
    // after the cut.
    const Result result = decodeMono(host, path.string());
    ASSERT_EQ(result.error, "");
    // The file loses its second frame after the clip was opened.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    // The lost frame is requested first, so the good read of frame 0 afterwards also shows that a
    // failed read does not spoil the clip.
    const Frame lost = result.clip.frame(1);
    EXPECT_FALSE(lost.ok());
    EXPECT_THAT(lost.error(), HasSubstr("Could not read field data from input TBC file"));
    const Frame kept = result.clip.frame(0);
    EXPECT_TRUE(kept.ok()) << kept.error();
}

TEST(DecodeFrames, YcCapturesDecodeTheLumaFile) {
    synth::Options options = synthOptions(synth::Standard::Pal, 1);
    // Makes the synthesiser write a second file for chroma. The test relies on its name being the
    // luma name with "_chroma" added.
    options.yc = true;
    const std::string luma = synthCapture("pal_yc", options);
    const std::string chroma = (captureDir() / "pal_yc_chroma.tbc").string();
    VsCore host;
    const Result result = decodeMono(host, luma, [&](Args& a) { a.set("chroma_or_pb_source", chroma); });
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.clip.info().width, 948);
    const Frame frame = result.clip.frame(0);
    EXPECT_TRUE(frame.ok()) << frame.error();
}

TEST(DecodeFrames, RealCapturesDecode) {
    // Real captures are optional, so their absence skips the test instead of failing it.
    if (!haveCaptures()) GTEST_SKIP() << "no real captures";
    VsCore host;
    const Result composite = decodeMono(host, (capturesDir() / "pal_composite_ld.tbc").string());
    ASSERT_EQ(composite.error, "");
    EXPECT_EQ(composite.clip.info().numFrames, 2);
    const Frame frame = composite.clip.frame(1);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // The composite capture gets the full sample comparison, while the luma and chroma pair below
    // is checked only for its height and a readable first frame.
    LibraryDecode((capturesDir() / "pal_composite_ld.tbc").string(), TSR_DEC_MONO, "grays", {0, 947, 23, 623})
        .expectSamePlanes(frame, 1, {TSR_PLANE_Y});

    const Result yc = decodeMono(host, (capturesDir() / "ntsc_svideo.tbc").string(), [](Args& a) {
        a.set("chroma_or_pb_source", (capturesDir() / "ntsc_svideo_chroma.tbc").string());
    });
    ASSERT_EQ(yc.error, "");
    EXPECT_EQ(yc.clip.info().height, 486);
    EXPECT_TRUE(yc.clip.frame(0).ok());
}

}  // namespace
}  // namespace tsr::test
