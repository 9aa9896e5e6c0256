// tessaro-decode with the ZEL decoder.
#include <string>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

class ZelToolTest : public CliTest {};

// Each frame is decoded by one worker; the frames do not depend on how many there are.
TEST_F(ZelToolTest, DecodesWithAnyNumberOfWorkers) {
    for (const synth::Standard standard : {synth::Standard::Pal, synth::Standard::Ntsc}) {
        SCOPED_TRACE(synth::standardName(standard));
        const std::string input = capture(synth::standardName(standard), options(standard, 2));
        const ToolRun one = runTool({"--decoder", "zel2d", "--threads", "1", input, "-"});
        const ToolRun two = runTool({"--decoder", "zel2d", "--threads", "2", input, "-"});
        ASSERT_EQ(one.exitCode, 0) << one.err;
        ASSERT_EQ(two.exitCode, 0) << two.err;
        const size_t frameBytes = standard == synth::Standard::Pal ? 922 * 576 * 6 : 760 * 486 * 6;
        EXPECT_GT(one.out.size(), 2 * frameBytes);
        EXPECT_TRUE(one.out == two.out);
    }
}

}  // namespace
}  // namespace tsr::test
