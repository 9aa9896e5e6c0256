/*
 * Checks the library's global services through the C interface and the internal C++ log streams:
 * version and feature queries, status and level names, the log level, the log callback and the
 * last error. Level and callback belong to the whole process, so the fixture puts them back after
 * each test. Tests that look at log lines pass the address of a local vector as the callback's
 * user pointer and read the vector afterwards. The last error is kept per thread and is written by
 * failures even when nothing is logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/error_state.h"
#include "base/log.h"
#include "tessaro/tessaro.h"

extern "C" int tsr_c_header_check(void);

namespace {

struct Captured {
    int level;
    uint32_t flags;
    std::string message;
};

// The text is copied into a std::string, so a test can read it after the library's buffer is gone.
void capture(tsr_log_level level, uint32_t flags, const char* message, void* user) {
    static_cast<std::vector<Captured>*>(user)->push_back({level, flags, message});
}

// Restores the process-wide logging state each test changes.
class LibraryFrame : public ::testing::Test {
protected:
    // Runs after the test body has returned, when a vector given to the callback no longer exists.
    // The callback must therefore go before anything logs again.
    void TearDown() override {
        tsr_set_log_callback(nullptr, nullptr);
        tsr_set_log_level(TSR_LOG_INFO);
        tsr_clear_last_error();
    }
};

TEST_F(LibraryFrame, HeaderCompilesAsC) { EXPECT_EQ(tsr_c_header_check(), 1); }

TEST_F(LibraryFrame, VersionAndFeatures) {
    EXPECT_STREQ(tsr_version_string(), "0.2.0");
    int32_t major = -1, minor = -1, patch = -1;
    tsr_version(&major, &minor, &patch);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(patch, 0);
    // Each output pointer may be null.
    tsr_version(nullptr, nullptr, nullptr);
    EXPECT_EQ(tsr_has_feature("fftw"), 1);
    EXPECT_EQ(tsr_has_feature("sqlite"), 1);
    EXPECT_EQ(tsr_has_feature("FFTW"), 0);
    EXPECT_EQ(tsr_has_feature("cuda"), 0);
    EXPECT_EQ(tsr_has_feature(nullptr), 0);
}

TEST_F(LibraryFrame, StatusAndLevelNames) {
    EXPECT_STREQ(tsr_status_str(TSR_OK), "TSR_OK");
    EXPECT_STREQ(tsr_status_str(TSR_E_OUT_OF_RANGE), "TSR_E_OUT_OF_RANGE");
    // 17 is the last status with a name; 18 and -1 lie just outside on either side.
    EXPECT_STREQ(tsr_status_str(static_cast<tsr_status>(17)), "TSR_E_UNSUPPORTED");
    EXPECT_STREQ(tsr_status_str(static_cast<tsr_status>(18)), "TSR_E_UNKNOWN");
    EXPECT_STREQ(tsr_status_str(static_cast<tsr_status>(-1)), "TSR_E_UNKNOWN");
    EXPECT_STREQ(tsr_log_level_str(0), "DEBUG");
    EXPECT_STREQ(tsr_log_level_str(4), "OFF");
    EXPECT_STREQ(tsr_log_level_str(5), "UNKNOWN");
    EXPECT_STREQ(tsr_log_level_str(-1), "UNKNOWN");
}

TEST_F(LibraryFrame, LevelIsClamped) {
    tsr_set_log_level(-3);
    EXPECT_EQ(tsr_get_log_level(), 0);
    tsr_set_log_level(9);
    EXPECT_EQ(tsr_get_log_level(), 4);
    // With a callback installed, an empty vector can only come from the level: 4 (OFF) silences
    // errors too.
    std::vector<Captured> got;
    tsr_set_log_callback(capture, &got);
    tsr::log::error() << "silenced";
    EXPECT_TRUE(got.empty());
}

TEST_F(LibraryFrame, FailStreamSetsLastErrorEvenWithoutSink) {
    // No callback is installed here, so even ERROR counts as disabled, yet fail() still records
    // its text.
    EXPECT_EQ(tsr_log_is_enabled(TSR_LOG_ERROR), 0);
    tsr::log::fail() << "cannot open" << 3;
    EXPECT_STREQ(tsr_last_error(), "cannot open 3");
    tsr_clear_last_error();
    EXPECT_STREQ(tsr_last_error(), "");
}

TEST_F(LibraryFrame, StreamsJoinPiecesAndFlagFailures) {
    std::vector<Captured> got;
    tsr_set_log_callback(capture, &got);
    tsr_set_log_level(TSR_LOG_DEBUG);
    EXPECT_EQ(tsr_log_is_enabled(TSR_LOG_DEBUG), 1);
    // OFF is only a threshold, so it is not enabled even at the lowest level.
    EXPECT_EQ(tsr_log_is_enabled(TSR_LOG_OFF), 0);
    // Each stream is a temporary that emits its line at the semicolon. Pieces are joined by a
    // space unless separator() changes that.
    tsr::log::debug() << "a" << 1.5 << "b";
    tsr::log::warn().separator("") << "line " << 700 << ".";
    tsr::log::info() << 1.0 / 3.0;
    tsr::log::fail() << "bad" << "thing";
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, "a 1.5 b");
    EXPECT_EQ(got[0].level, TSR_LOG_DEBUG);
    EXPECT_EQ(got[1].message, "line 700.");
    EXPECT_EQ(got[2].message, "0.333333");
    EXPECT_EQ(got[3].level, TSR_LOG_ERROR);
    EXPECT_EQ(got[3].flags, 1u);
    EXPECT_EQ(got[0].flags, 0u);
    EXPECT_STREQ(tsr_last_error(), "bad thing");
}

TEST_F(LibraryFrame, MovedStreamEmitsOnce) {
    std::vector<Captured> got;
    tsr_set_log_callback(capture, &got);
    {
        // Both streams die at the closing brace; a moved-from stream that still emitted would make
        // two lines.
        tsr::log::Stream s = tsr::log::warn();
        s << "moved";
        tsr::log::Stream t(std::move(s));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "moved");
}

TEST_F(LibraryFrame, StderrSinkPrintsLevelAndMessage) {
    tsr_log_to_stderr();
    tsr_set_log_level(TSR_LOG_DEBUG);
    ::testing::internal::CaptureStderr();
    tsr::log::debug() << "a" << 1.5 << "b";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DEBUG: a 1.5 b\n");
}

TEST_F(LibraryFrame, LastErrorIsPerThread) {
    tsr::detail::set_last_error("main thread");
    std::string seen = "unset";
    // The join comes before seen is read, so the two threads never touch it at once.
    std::thread([&] {
        seen = tsr_last_error();
        tsr::detail::set_last_error("worker");
    }).join();
    EXPECT_EQ(seen, "");
    EXPECT_STREQ(tsr_last_error(), "main thread");
    tsr::detail::clear_last_error();
    // The fallback is used only while the thread's last error is empty.
    EXPECT_EQ(tsr::detail::detail_or("fallback"), "fallback");
    tsr::detail::set_last_error("precise");
    EXPECT_EQ(tsr::detail::detail_or("fallback"), "precise");
}

}  // namespace
