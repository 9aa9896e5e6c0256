#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "plugin_fixtures.h"
#include "vspipe_script.h"

namespace tsr::test {
namespace {

// A user's script run by vspipe: decode, convert to a format Y4M can carry, write Y4M.
TEST(Vspipe, WritesTheDecodedClipAsY4m) {
    if (!haveVspipe()) GTEST_SKIP() << "no vspipe (needs Python 3.12 at set-up)";
    const TempDir dir;
    // Appended piece by piece: GCC 12 warns falsely on one long chain of temporaries.
    std::string script = "import vapoursynth as vs\ncore = vs.core\n";
    script += "core.std.LoadPlugin(r'" + std::string(TSR_VS_PLUGIN) + "')\n";
    script += "clip = core.analog.decode_4fsc_video(r'" + palCapture() + "', decoder='mono', color_family='yuv')\n";
    script += "core.resize.Point(clip, format=vs.YUV444P16).set_output()\n";
    ASSERT_EQ(runVspipe(dir.path(), script), "");

    const std::string y4m = readFile(dir / "out.y4m");
    const size_t headerEnd = y4m.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_THAT(y4m.substr(0, headerEnd), ::testing::StartsWith("YUV4MPEG2 C444p16 W948 H576 F25:1"));
    const size_t frameBytes = 6 + 948 * 576 * 3 * 2;  // "FRAME\n" and three 16-bit planes
    ASSERT_EQ(y4m.size(), headerEnd + 1 + 2 * frameBytes);

    // The bars give the luma plane of the first frame many distinct levels.
    std::set<uint16_t> levels;
    const char* luma = y4m.data() + headerEnd + 1 + 6;
    for (size_t i = 0; i < 948 * 576; ++i) {
        uint16_t value;
        std::memcpy(&value, luma + 2 * i, 2);
        levels.insert(value);
    }
    EXPECT_GT(levels.size(), 8u);
}

}  // namespace
}  // namespace tsr::test
