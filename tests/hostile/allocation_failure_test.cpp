/*
 * Runs library calls again and again, making a later large allocation fail each time, and checks
 * that the caller gets a clean status instead of an exception or a crash. The fixture writes one
 * small capture with both kinds of sidecar; the tests then wrap opening, decoder commit and frame
 * decoding in lambdas that free what they made and return the status. The failure switch is global
 * to the process, so it is armed just before a call and disarmed right after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "counting_allocator.h"
#include "synth/synth.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

namespace allocations = tsr::test::allocations;

// A message that names the entry point that ran out of memory.
bool namesEntryOutOfMemory(const std::string& message) {
    const std::string suffix = ": out of memory";
    // rfind with position 0 is a starts-with test. The size check comes before the subtraction,
    // which would wrap around for a message shorter than the suffix.
    return (message.rfind("tsr_", 0) == 0 || message.rfind("tessaro: tsr_", 0) == 0) &&
           message.size() > suffix.size() && message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Fails the n-th large allocation of `call` for n = 1, 1 + stride, ... until a run completes
// without reaching it: every run must succeed or give TSR_E_OOM naming its entry point, never
// crash. (The entry points' own names are small strings made before their guard.)
template <typename Call>
void failEachAllocation(Call call, int64_t stride) {
    // Counts the runs in which a failure was hit, so that a call without large allocations can't
    // pass unnoticed.
    int64_t failedRuns = 0;
    for (int64_t n = 1;; n += stride) {
        allocations::failAllocation(n);
        const tsr_status status = call();
        // Must be read before the next line, because failAllocation clears the reached flag even
        // when it switches failing off.
        const bool reached = allocations::failureReached();
        allocations::failAllocation(0);
        if (!reached) {
            EXPECT_EQ(status, TSR_OK) << tsr_last_error();
            break;
        }
        ++failedRuns;
        // A run that hit the failure may still return TSR_OK if the library got by without that
        // memory.
        if (status != TSR_OK) {
            EXPECT_EQ(status, TSR_E_OOM) << "allocation " << n << ": " << tsr_last_error();
            EXPECT_TRUE(namesEntryOutOfMemory(tsr_last_error())) << "allocation " << n << ": " << tsr_last_error();
        }
    }
    EXPECT_GT(failedRuns, 0);
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        tsr::synth::Options options;
        options.frames = 2;
        options.keepTruth = false;
        options.dropoutsPerField = 2;
        // A fatal failure in SetUp keeps the test body from running without its capture.
        ASSERT_TRUE(tsr::synth::writeCapture(tsr::synth::generate(options), (dir / "cap").string(),
                                             tsr::synth::SidecarFormat::Both, ""));
    }
    tsr::test::TempDir dir;
};

TEST_F(AllocationFailure, OpensReportOutOfMemory) {
    const std::string capture = (dir / "cap.tbc").string();
    for (const char* sidecar : {"cap.tbc.json", "cap.tbc.db"}) {
        SCOPED_TRACE(sidecar);
        const std::string path = (dir / sidecar).string();
        failEachAllocation(
            [&] {
                // Starts as null so that a failed open can't hand an indeterminate pointer to the
                // free below.
                tsr_video* video = nullptr;
                const tsr_status status = tsr_video_open_composite(capture.c_str(), path.c_str(), nullptr, &video);
                tsr_video_free(video);
                return status;
            },
            1);
    }
}

TEST_F(AllocationFailure, CommitAndDecodeReportOutOfMemory) {
    tsr_video* video = nullptr;
    ASSERT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), TSR_OK);
    tsr::test::VideoPtr owned(video);
    for (int32_t kind : {TSR_DEC_PAL2D, TSR_DEC_TRANSFORM3D}) {
        SCOPED_TRACE(kind);
        // The decoder comes back by reference, so the caller can free it even when a step after
        // its creation failed. One thread keeps parallel workers from sharing the countdown in a
        // varying order.
        const auto commit = [&](tsr_decoder*& decoder) {
            tsr_status status = tsr_decoder_create(video, kind, &decoder);
            if (status == TSR_OK) status = tsr_decoder_set_option_i32(decoder, "thread_count", 1);
            if (status == TSR_OK) status = tsr_decoder_commit(decoder);
            return status;
        };
        failEachAllocation(
            [&] {
                tsr_decoder* decoder = nullptr;
                const tsr_status status = commit(decoder);
                tsr_decoder_free(decoder);
                return status;
            },
            1);
        // Created with failing switched off, so the next walk meets only the allocations of
        // decoding. The same decoder serves all its runs and must still decode after the failed
        // ones, as the last run has to return TSR_OK.
        tsr_decoder* decoder = nullptr;
        ASSERT_EQ(commit(decoder), TSR_OK) << tsr_last_error();
        failEachAllocation(
            [&] {
                tsr_frame* frame = nullptr;
                const tsr_status status = tsr_decode_frame(decoder, 0, &frame);
                tsr_frame_free(frame);
                return status;
            },
            1);
        tsr_decoder_free(decoder);
    }
}

}  // namespace
