#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "plugin_fixtures.h"

namespace tsr::test {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A user's script run by vspipe: decode, convert to a format Y4M can carry, write Y4M.
TEST(Vspipe, WritesTheDecodedClipAsY4m) {
    if (!std::filesystem::exists(TSR_VSPIPE)) GTEST_SKIP() << "no vspipe (needs Python 3.12 at set-up)";
    const TempDir dir;
    const std::filesystem::path script = dir / "decode.vpy";
    const std::filesystem::path output = dir / "out.y4m";
    std::ofstream(script) << "import vapoursynth as vs\n"
                          << "core = vs.core\n"
                          << "core.std.LoadPlugin(r'" << TSR_VS_PLUGIN << "')\n"
                          << "clip = core.analog.decode_4fsc_video(r'" << palCapture()
                          << "', decoder='mono', color_family='yuv')\n"
                          << "core.resize.Point(clip, format=vs.YUV444P16).set_output()\n";
    const std::string command = std::string("'") + TSR_VSPIPE + "' -c y4m '" + script.string() + "' '" +
                                output.string() + "' 2>'" + (dir / "stderr.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "stderr.txt");

    const std::string y4m = readFile(output);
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
