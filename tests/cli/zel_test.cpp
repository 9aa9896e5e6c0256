// tessaro-decode with the ZEL decoder.
#include <string>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

class ZelToolTest : public CliTest {};

// Each frame is decoded by one worker; the frames do not depend on how many there are (zel3d's
// window is fixed by the frame, its neighbours read by every worker alike).
TEST_F(ZelToolTest, DecodesWithAnyNumberOfWorkers) {
    for (const synth::Standard standard : {synth::Standard::Pal, synth::Standard::Ntsc}) {
        const std::string input = capture(synth::standardName(standard), options(standard, 2));
        const size_t frameBytes = standard == synth::Standard::Pal ? 922 * 576 * 6 : 760 * 486 * 6;
        for (const char* decoder : {"zel2d", "zel3d"}) {
            SCOPED_TRACE(std::string(synth::standardName(standard)) + " " + decoder);
            const ToolRun one = runTool({"--decoder", decoder, "--threads", "1", input, "-"});
            const ToolRun two = runTool({"--decoder", decoder, "--threads", "2", input, "-"});
            ASSERT_EQ(one.exitCode, 0) << one.err;
            ASSERT_EQ(two.exitCode, 0) << two.err;
            EXPECT_GT(one.out.size(), 2 * frameBytes);
            EXPECT_TRUE(one.out == two.out);
        }
    }
}

}  // namespace
}  // namespace tsr::test
