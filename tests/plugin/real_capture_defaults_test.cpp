/*
 * Decodes three real captures with only the input paths set, then checks the clip's size and, for
 * the capture with separate luma and chroma files, the hues of its colour bars. Each case goes
 * through a new host. planeOf copies a frame's planes into plain arrays, which the bar measurement
 * reads. Without the captures the test is skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin_fixtures.h"
#include "smpte_bars.h"
#include "vs_host.h"

// The plugin's defaults on the real captures: its own picture window (the whole standard active
// line, wider than the command-line tool's) and the right colours without any argument.
namespace tsr::test {
namespace {

using ::testing::Each;
using ::testing::Le;

std::vector<float> planeOf(const Frame& frame, int plane) {
    std::vector<float> samples;
    for (int y = 0; y < frame.height(plane); ++y)
        for (int x = 0; x < frame.width(plane); ++x) samples.push_back(frame.sample(plane, x, y));
    return samples;
}

TEST(RealCaptureDefaults, SizesFollowTheStandardWindowAndBarsHaveTheirHues) {
    if (!haveCaptures()) GTEST_SKIP() << "no real captures";
    const std::string yc = (capturesDir() / "ntsc_svideo.tbc").string();
    const struct {
        std::string input;
        std::string chroma;
        int width;
        int height;
    } cases[] = {
        {(capturesDir() / "ntsc_composite.tbc").string(), "", 768, 486},
        {(capturesDir() / "pal_composite_ld.tbc").string(), "", 948, 576},
        {yc, (capturesDir() / "ntsc_svideo_chroma.tbc").string(), 768, 486},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        VsCore host;
        Args args;
        args.set("composite_or_luma_source", c.input);
        // An input without a chroma file leaves the argument unset instead of passing an empty
        // path.
        if (!c.chroma.empty()) args.set("chroma_or_pb_source", c.chroma);
        const Result result = host.invoke("decode_4fsc_video", args);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.clip.info().width, c.width);
        EXPECT_EQ(result.clip.info().height, c.height);
        if (c.input != yc) continue;
        const Frame frame = result.clip.frame(0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        const std::vector<float> y = planeOf(frame, 0), cb = planeOf(frame, 1), cr = planeOf(frame, 2);
        // p only points into y, cb and cr, so they must outlive it. planeOf packs rows without
        // padding, and the one size given here serves all three planes, so chroma must be as large
        // as luma.
        const ColourPlanes p{y.data(), cb.data(), cr.data(), frame.width(), frame.width(), frame.height()};
        std::vector<double> errors = barHueErrors(p, 60, 200);
        // An error can be negative: without fabs, -5 would pass the limit of 3.
        for (double& e : errors) e = std::fabs(e);
        EXPECT_THAT(errors, Each(Le(3.0)));
    }
}

}  // namespace
}  // namespace tsr::test
