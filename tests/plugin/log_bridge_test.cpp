/*
 * Checks where the library's log lines go while the plugin is in use. A decode clip attaches its
 * core to the library's log when it is created and detaches it when it is freed; lines go to the
 * core attached last, and to no one when none is left. The tests write lines through the log
 * streams, or provoke them by opening captures, and search each host's collected log for them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "plugin_fixtures.h"
#include "tessaro/tessaro.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The level is set without any handle and so outlasts a test. Debug lets the capture reader's
// opening line through, and TearDown puts the level back to info for whatever runs next, also
// after a test that changed it.
class LogBridge : public ::testing::Test {
protected:
    void SetUp() override { tsr_set_log_level(TSR_LOG_DEBUG); }
    void TearDown() override { tsr_set_log_level(TSR_LOG_INFO); }
};

TEST_F(LogBridge, LibraryLinesReachTheCoreOfALiveSource) {
    VsCore host;
    Result clip = decodeMono(host, palCapture());
    ASSERT_EQ(clip.error, "");
    // The capture reader reports its opening at the debug level.
    const std::vector<LogLine> opened = host.logLinesWith("TbcSource::open(): Successful - 4 fields available");
    // Exactly one match also shows that the line is not delivered twice.
    ASSERT_THAT(opened, SizeIs(1));
    EXPECT_EQ(opened[0].type, mtDebug);

    const struct {
        log::Stream (*stream)();
        int type;
    } levels[] = {{log::debug, mtDebug}, {log::info, mtInformation}, {log::warn, mtWarning}, {log::error, mtCritical}};
    for (const auto& level : levels) {
        // The stream puts a space between its items, so the search text has one before the number.
        // The number differs for each level, which keeps an earlier line from being counted again.
        level.stream() << "bridge line" << level.type;
        const std::vector<LogLine> lines = host.logLinesWith("bridge line " + std::to_string(level.type));
        ASSERT_THAT(lines, SizeIs(1));
        EXPECT_EQ(lines[0].type, level.type);
    }
}

TEST_F(LogBridge, FailureLinesNeverReachTheHost) {
    VsCore host;
    Result clip = decodeMono(host, palCapture());
    ASSERT_EQ(clip.error, "");
    // A failure line is stored as the text of tsr_last_error and is not sent to the log, as the
    // caller already gets it as an error.
    log::fail() << "a failure the caller reports";
    EXPECT_STREQ(tsr_last_error(), "a failure the caller reports");
    EXPECT_THAT(host.logLinesWith("a failure the caller reports"), IsEmpty());

    // A sidecar that cannot be parsed fails the creation with the library's text, logged nowhere.
    const std::filesystem::path broken = captureDir() / "broken.tbc";
    // The samples are a valid copy and only the JSON beside them is cut short, so the parser is
    // what fails. Overwriting lets the test run again in the same directory.
    std::filesystem::copy_file(palCapture(), broken, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(broken.string() + ".json") << "{\"videoParameters\": [";
    const Result failed = decodeMono(host, broken.string());
    EXPECT_THAT(failed.error, HasSubstr("decode_4fsc_video: tsr_video_open_composite: Parsing JSON file failed"));
    EXPECT_THAT(host.logLinesWith("Parsing JSON file failed"), IsEmpty());
}

TEST_F(LogBridge, WithNoSourceAliveLinesReachNoOne) {
    VsCore host;
    {
        Result clip = decodeMono(host, palCapture());
        ASSERT_EQ(clip.error, "");
    }
    // The clip was freed at the end of the block above while its core lives on, so it is the
    // source that keeps the log attached. Without one, even the error level reports as disabled.
    EXPECT_EQ(tsr_log_is_enabled(TSR_LOG_ERROR), 0);
    log::error() << "orphan line";
    EXPECT_THAT(host.logLinesWith("orphan line"), IsEmpty());
}

TEST_F(LogBridge, AFreedSourceLeavesTheOthersAttached) {
    VsCore host;
    Result first = decodeMono(host, palCapture());
    Result second = decodeMono(host, palCapture());
    ASSERT_EQ(second.error, "");
    first.clip.reset();
    log::warn() << "still attached";
    EXPECT_THAT(host.logLinesWith("still attached"), SizeIs(1));
}

TEST_F(LogBridge, LinesGoToTheMostRecentlyAttachedCore) {
    VsCore older;
    VsCore newer;
    // The order of these two decodes decides the outcome: the second one attaches last and
    // receives the lines until its clip is freed.
    Result olderClip = decodeMono(older, palCapture());
    Result newerClip = decodeMono(newer, palCapture());
    log::warn() << "to the newer core";
    EXPECT_THAT(newer.logLinesWith("to the newer core"), SizeIs(1));
    EXPECT_THAT(older.logLinesWith("to the newer core"), IsEmpty());

    newerClip.clip.reset();
    log::warn() << "back to the older core";
    EXPECT_THAT(older.logLinesWith("back to the older core"), SizeIs(1));
}

TEST_F(LogBridge, SetLogLevelFiltersLibraryLines) {
    VsCore host;
    Args args;
    // The level is raised before the decode, so the opening line that SetUp's debug level would
    // let through is filtered as well.
    args.set("level", "Warning");
    ASSERT_EQ(host.invoke("set_log_level", args).error, "");
    Result clip = decodeMono(host, palCapture());
    ASSERT_EQ(clip.error, "");
    EXPECT_THAT(host.logLinesWith("TbcSource::open()"), IsEmpty());
    log::info() << "below the level";
    log::warn() << "at the level";
    EXPECT_THAT(host.logLinesWith("below the level"), IsEmpty());
    EXPECT_THAT(host.logLinesWith("at the level"), SizeIs(1));
}

}  // namespace
}  // namespace tsr::test
