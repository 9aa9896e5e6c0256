/*
 * Decodes the first frame of three real captures with the tool and reads the float planes from its
 * standard output. The byte count proves the default picture size, and the Y/C capture's planes
 * also go through the colour bar hue check. The test is skipped on machines without the captures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "smpte_bars.h"

// The tool's defaults are the VapourSynth plugin's wherever the two share an option, so the real
// captures decode with the right colours without any option.
namespace tsr::test {
namespace {

using ::testing::Each;
using ::testing::Le;

class DefaultsTest : public CliTest {};

TEST_F(DefaultsTest, RealCapturesDecodeAtTheToolsSizeWithStandardBarHues) {
    if (!haveCaptures()) GTEST_SKIP() << "no real captures";
    const std::string yc = (capturesDir() / "ntsc_svideo.tbc").string();
    // The luma path comes last in the Y/C row, because input.back() both labels the case and picks
    // it out for the hue check.
    const struct {
        std::vector<std::string> input;
        int width;
        int height;
    } cases[] = {
        {{(capturesDir() / "ntsc_composite.tbc").string()}, 760, 486},
        {{(capturesDir() / "pal_composite_ld.tbc").string()}, 922, 576},
        {{"--chroma", (capturesDir() / "ntsc_svideo_chroma.tbc").string(), yc}, 760, 486},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.back());
        std::vector<std::string> args{"--quiet", "--output-format", "yuv444ps", "--length", "1"};
        args.insert(args.end(), c.input.begin(), c.input.end());
        args.push_back("-");
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const size_t plane = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        // Three planes of 4-byte floats with no header: 760 x 486 x 3 x 4 = 4432320 bytes for
        // NTSC. An exact match also makes the copy below fit its buffer.
        ASSERT_EQ(run.out.size(), plane * 3 * sizeof(float));
        if (c.input.back() != yc) continue;
        std::vector<float> planes(plane * 3);
        std::memcpy(planes.data(), run.out.data(), run.out.size());
        const ColourPlanes p{planes.data(), planes.data() + plane, planes.data() + 2 * plane, c.width, c.width,
                             c.height};
        std::vector<double> errors = barHueErrors(p, 60, 200);
        // The errors are signed and Le only bounds them from above, so without the absolute value
        // a hue 10 degrees too low would pass.
        for (double& e : errors) e = std::fabs(e);
        EXPECT_THAT(errors, Each(Le(3.0)));
    }
}

}  // namespace
}  // namespace tsr::test
