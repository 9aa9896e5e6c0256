/*
 * Measures the colour burst's phase against the sample grid and checks the advice derived from it.
 * Generated captures give a known answer: NTSC locked to the grid needs no compensation, and PAL
 * is refused. Recorded NTSC captures, used only where they are present, show the two reasons for
 * advising it: a steady offset and a wide spread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "synth/synth.h"
#include "test_support.h"
#include "video_fixtures.h"

// The burst phase against the sample grid, which tells whether phase compensation is needed.
namespace {

using tsr::test::VideoPtr;

// A chroma path selects the Y/C open. No declarations are passed, so the captures must bring their
// own metadata. A failed open is reported but does not stop the test, and the result then holds
// whatever the library left in video.
VideoPtr open(const std::string& path, const char* chroma = nullptr) {
    tsr_video* video = nullptr;
    const tsr_status status = chroma ? tsr_video_open_yc(path.c_str(), chroma, nullptr, nullptr, &video)
                                     : tsr_video_open_composite(path.c_str(), nullptr, nullptr, &video);
    EXPECT_EQ(status, TSR_OK) << tsr_last_error();
    return VideoPtr(video);
}

// Writes two frames as cap.tbc with a JSON sidecar and returns the capture's path. The name is
// fixed, so two captures need two directories.
std::string synthCapture(const tsr::test::TempDir& dir, tsr::synth::Standard standard) {
    tsr::synth::Options options;
    options.standard = standard;
    options.frames = 2;
    const std::string base = (dir.path() / "cap").string();
    EXPECT_TRUE(tsr::synth::writeCapture(tsr::synth::generate(options), base, tsr::synth::SidecarFormat::Json, ""));
    return base + ".tbc";
}

TEST(BurstPhase, ALockedCaptureSitsOnTheGridAndOthersAreRefused) {
    const tsr::test::TempDir dir;
    const VideoPtr ntsc = open(synthCapture(dir, tsr::synth::Standard::Ntsc));
    tsr_burst_phase phase{};
    ASSERT_EQ(tsr_video_measure_burst_phase(ntsc.get(), 0, 2, &phase), TSR_OK) << tsr_last_error();
    // Two NTSC frames have 1050 lines, so more than 400 must yield a usable burst.
    EXPECT_GT(phase.lines, 400);
    EXPECT_LT(std::fabs(phase.mean_deg), 1.5);
    EXPECT_LT(phase.spread_deg, 1.0);
    EXPECT_FALSE(phase.compensation_advised);

    // The arguments are first frame and count: 2 + 1 runs past the two frames, and a count of 0 is
    // refused as well.
    EXPECT_EQ(tsr_video_measure_burst_phase(ntsc.get(), 2, 1, &phase), TSR_E_OUT_OF_RANGE);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_measure_burst_phase: frames 2 + 1 out of range [0, 2)");
    EXPECT_EQ(tsr_video_measure_burst_phase(ntsc.get(), 0, 0, &phase), TSR_E_OUT_OF_RANGE);
    EXPECT_EQ(tsr_video_measure_burst_phase(ntsc.get(), 0, 1, nullptr), TSR_E_INVALID_ARG);

    const tsr::test::TempDir palDir;
    const VideoPtr pal = open(synthCapture(palDir, tsr::synth::Standard::Pal));
    EXPECT_EQ(tsr_video_measure_burst_phase(pal.get(), 0, 1, &phase), TSR_E_UNSUPPORTED);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_measure_burst_phase: the burst phase is measured on NTSC captures only");
}

// The composite capture's burst is about 9 degrees off the grid; the VHS Y/C pair's wanders widely
// (measured on its chroma file): both need compensation.
TEST(BurstPhase, RealNtscCapturesNeedCompensation) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    const auto file = [](const char* name) { return (tsr::test::capturesDir() / name).string(); };
    tsr_burst_phase phase{};
    const VideoPtr composite = open(file("ntsc_composite.tbc"));
    ASSERT_EQ(tsr_video_measure_burst_phase(composite.get(), 0, 1, &phase), TSR_OK) << tsr_last_error();
    // A mean well off zero is enough for the advice, unlike the 1.5 degrees allowed above.
    EXPECT_NEAR(phase.mean_deg, -9.4, 1.0);
    EXPECT_TRUE(phase.compensation_advised);

    const VideoPtr yc = open(file("ntsc_svideo.tbc"), file("ntsc_svideo_chroma.tbc").c_str());
    ASSERT_EQ(tsr_video_measure_burst_phase(yc.get(), 0, 1, &phase), TSR_OK) << tsr_last_error();
    EXPECT_GT(phase.lines, 400);
    // Here the spread is what counts, so the mean is not checked.
    EXPECT_GT(phase.spread_deg, 20.0);
    EXPECT_TRUE(phase.compensation_advised);
}

}  // namespace
