// A decoded clip chained straight into the colour filters, in the core and through vspipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../plugin/plugin_fixtures.h"
#include "colour_clips.h"
#include "vspipe_script.h"

namespace tsr::test {
namespace {

// Fixes the YUV family, so that chroma sits in planes of its own and can be read from plane 1. The
// whole Result goes back, because the caller must assert on error before it uses clip.
Result decodePal(VsCore& host, const char* decoder) {
    Args args;
    args.set("composite_or_luma_source", palCapture()).set("decoder", decoder).set("color_family", "yuv");
    return host.invoke("decode_4fsc_video", args);
}

// The largest |Cb| of a frame row in the middle of the picture.
double peakChroma(const Frame& frame) {
    double peak = 0;
    // Cb is signed around zero, hence the absolute value. The row comes from the frame height, so
    // this needs chroma with full vertical resolution: at 576 lines it reads row 288, which a
    // 288-row 4:2:0 plane would not have.
    for (int x = 0; x < frame.width(1); ++x) peak = std::max(peak, double{std::abs(frame.sample(1, x, frame.height() / 2))});
    return peak;
}

TEST(DecodeChain, DecodedClipChainsIntoBothFilters) {
    VsCore host;
    const Result decoded = decodePal(host, "pal2d");
    ASSERT_EQ(decoded.error, "");
    const Result amplified = applyTo(host, "amplify_chroma", decoded.clip, [](Args& a) { a.set("gain", 1.5); });
    ASSERT_EQ(amplified.error, "");
    const Result modern =
        applyTo(host, "modernize_chromaticity", amplified.clip, [](Args& a) { a.set("output_preset", "hdtv"); });
    ASSERT_EQ(modern.error, "");
    // The same conversion without the gain, so that the ratio of the two peaks holds only the
    // effect of amplify_chroma.
    const Result plain =
        applyTo(host, "modernize_chromaticity", decoded.clip, [](Args& a) { a.set("output_preset", "hdtv"); });
    ASSERT_EQ(plain.error, "");

    const Frame frame = modern.clip.frame(1);
    // Creating the filter is not enough; problems with frame properties show up only when a frame
    // is requested.
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_EQ(frame.integer("_Matrix"), 1);
    EXPECT_EQ(frame.integer("_Primaries"), 1);
    EXPECT_EQ(frame.integer("_Transfer"), 1);
    EXPECT_EQ(frame.width(), decoded.clip.info().width);
    const Frame reference = plain.clip.frame(1);
    ASSERT_TRUE(reference.ok()) << reference.error();
    // The bars' colour differences grow with the gain (BT.709 and analog axes differ a little).
    EXPECT_NEAR(peakChroma(frame) / peakChroma(reference), 1.5, 0.1);
}

TEST(DecodeChain, ScriptRunsUnderVspipe) {
    if (!haveVspipe()) GTEST_SKIP() << "no vspipe (needs Python 3.12 at set-up)";
    const TempDir dir;
    const std::string script = std::string("import vapoursynth as vs\n") + "core = vs.core\n" +
                               "core.std.LoadPlugin(r'" + TSR_VS_PLUGIN + "')\n" +
                               "clip = core.analog.decode_4fsc_video(r'" + palCapture() +
                               "', decoder='pal2d', color_family='yuv')\n" +
                               "clip = core.analog.amplify_chroma(clip, gain=1.2)\n" +
                               "clip = core.analog.modernize_chromaticity(clip, output_preset='bt2100-pq')\n" +
                               "core.resize.Point(clip, format=vs.YUV420P10).set_output()\n";
    ASSERT_EQ(runVspipe(dir.path(), script), "");
    const std::string y4m = readFile(dir / "out.y4m");
    EXPECT_THAT(y4m.substr(0, y4m.find('\n')), ::testing::StartsWith("YUV4MPEG2 C420p10 W948 H576 F25:1"));
    // Six bytes are the FRAME line with its newline, then come two-byte samples: 6 + 1092096 luma
    // + 546048 chroma = 1638150.
    const size_t frameBytes = 6 + 948 * 576 * 2 + 2 * 474 * 288 * 2;
    // The exact size also rules out a missing, cut or surplus frame.
    EXPECT_EQ(y4m.size(), y4m.find('\n') + 1 + 2 * frameBytes);
}

}  // namespace
}  // namespace tsr::test
