// Captures whose sample file lacks fields its sidecar describes: --info says so, and a decode
// that had to write black fallback frames fails unless the user accepts them.
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

class DamagedCaptureTest : public CliTest {
protected:
    // A 3-frame PAL capture whose .tbc is cut after `fields` whole fields.
    std::string truncated(int fields) {
        const std::string input = capture("cap", options(synth::Standard::Pal, 3));
        std::filesystem::resize_file(input, static_cast<uintmax_t>(fields) * 1135 * 313 * 2);
        return input;
    }
};

TEST_F(DamagedCaptureTest, InfoComparesTheFieldsInTheFileWithTheSidecar) {
    const ToolRun run = runTool({"--info", truncated(4)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("fields:            4 complete in the file, 6 in the sidecar\n"), std::string::npos)
        << run.out;
}

TEST_F(DamagedCaptureTest, BlankFallbackFramesFailTheDecodeUnlessAllowed) {
    const std::string input = truncated(4);
    const ToolRun refused = runTool({input, path("out.y4m")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("1 frame was written black: the capture's fields are 4 complete in the file, 6 in "
                               "the sidecar; pass --allow-damaged to accept such output"),
              std::string::npos)
        << refused.err;

    const ToolRun allowed = runTool({"--allow-damaged", input, path("out.y4m")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("warning: 1 frame was written black"), std::string::npos) << allowed.err;

    const ToolRun whole = runTool({"--length", "2", input, path("out.y4m")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
}

TEST_F(DamagedCaptureTest, ATbcWithoutAWholeFieldIsRefusedAtOpen) {
    const std::string input = truncated(0);
    const ToolRun run = runTool({"--info", input});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("tsr_video_open_composite: the sample file holds no complete field (0 bytes; one field "
                           "takes 710510 bytes)"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace tsr::test
