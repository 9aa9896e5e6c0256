/*
 * Exercises the asynchronous decode call: one callback for each requested index, errors and
 * cancellation reported per index, and no callbacks from a refused call. The tests pass a Reports
 * object as the user pointer; its callback checks the frame, frees it and records the result under
 * a mutex. The records are read without the lock once the call has returned, so the tests depend
 * on the call blocking until its last callback is done. The final test runs it beside synchronous
 * decodes and dropout queries on the same handle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decode_fixture.h"

namespace tsr::test {
namespace {

// What the callbacks of one asynchronous call reported.
struct Reports {
    struct Report {
        int64_t index;
        tsr_status status;
        std::string message;
        // Also true when no frame came, whatever the status, so a test has to check the status as
        // well.
        bool frameMatches;
    };
    std::mutex mutex;
    // In the order the callbacks finish, which need not be the order requested.
    std::vector<Report> reports;
    std::set<std::thread::id> threads;
    // When set, points to the flag that the running call watches; each callback then raises it.
    uint8_t* cancelAfterFirst = nullptr;

    // Static, so that it converts to the plain function pointer the interface takes; the object
    // arrives through user. The callback owns the frame and must free it.
    static void callback(void* user, tsr_status status, int64_t index, tsr_frame* frame) {
        auto* self = static_cast<Reports*>(user);
        bool matches = frame == nullptr;
        if (frame) {
            tsr_frame_info info{};
            const float* y = nullptr;
            ptrdiff_t stride = 0;
            matches = tsr_frame_get_info(frame, &info) == TSR_OK && info.frame_index == index &&
                      tsr_frame_get_plane_float(frame, TSR_PLANE_Y, &y, &stride) == TSR_OK &&
                      y[0] == static_cast<float>(expectedLevel(index, 0, 0));
            tsr_frame_free(frame);
        }
        // The message is fetched here, on the worker's own thread, because the test's thread could
        // not read it after the call.
        const std::string message = status == TSR_OK ? "" : tsr_last_error();
        // Locked only now, so that workers can check their frames in parallel; the lock guards the
        // two containers.
        std::lock_guard lock(self->mutex);
        self->reports.push_back({index, status, message, matches});
        self->threads.insert(std::this_thread::get_id());
        // The flag is a plain byte in the interface, so the store uses the compiler's atomic
        // builtin instead of std::atomic. Relaxed order is enough, as no other data is passed
        // through it.
        if (self->cancelAfterFirst) __atomic_store_n(self->cancelAfterFirst, uint8_t{1}, __ATOMIC_RELAXED);
    }

    // A multiset keeps repeats, so a lost or doubled callback shows even for an index requested
    // several times.
    std::multiset<int64_t> indices() const {
        std::multiset<int64_t> out;
        for (const Report& r : reports) out.insert(r.index);
        return out;
    }
    size_t count(tsr_status status) const {
        return static_cast<size_t>(
            std::count_if(reports.begin(), reports.end(), [&](const Report& r) { return r.status == status; }));
    }
};

class DecodeAsyncTest : public ::testing::Test {
protected:
    void SetUp() override { video_ = openSmallCapture(dir_ / "cap.tbc"); }

    // Declared before video_, so the video is closed before the directory object is destroyed.
    TempDir dir_;
    VideoPtr video_;
};

TEST_F(DecodeAsyncTest, TenIndicesOnFourInstancesReportEachIndexOnce) {
    DecoderHandle decoder = committedDecoder(video_.get(), TSR_DEC_MONO, "grays", 4);
    // Frames 1 and 2 are asked for three times and 0 and 3 twice, so several workers can hold the
    // same frame at once.
    const std::vector<int64_t> indices{0, 1, 2, 3, 3, 2, 1, 0, 1, 2};
    Reports reports;
    ASSERT_EQ(tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), Reports::callback, &reports,
                                      nullptr),
              TSR_OK);
    EXPECT_EQ(reports.indices(), std::multiset<int64_t>(indices.begin(), indices.end()));
    EXPECT_EQ(reports.count(TSR_OK), indices.size());
    for (const auto& r : reports.reports) EXPECT_TRUE(r.frameMatches) << r.index;
    // Four is an upper limit, as a quick worker may take several indices and leave another with
    // none.
    EXPECT_LE(reports.threads.size(), 4u);
    // The calling thread is expected to run no callback itself.
    EXPECT_EQ(reports.threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(DecodeAsyncTest, ACancelFlagSetBeforehandCancelsEveryIndex) {
    DecoderHandle decoder = committedDecoder(video_.get(), TSR_DEC_MONO, "grays", 4);
    const std::vector<int64_t> indices{0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    // Raised before the call and const, so no index may be decoded and the call can only read the
    // flag.
    const uint8_t cancel = 1;
    Reports reports;
    ASSERT_EQ(tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), Reports::callback, &reports,
                                      &cancel),
              TSR_OK);
    EXPECT_EQ(reports.indices(), std::multiset<int64_t>(indices.begin(), indices.end()));
    EXPECT_EQ(reports.count(TSR_E_CANCELLED), indices.size());
    for (const auto& r : reports.reports) EXPECT_TRUE(r.frameMatches);  // no frame handed out
}

TEST_F(DecodeAsyncTest, CancellingMidwayStillReportsEveryIndexOnce) {
    DecoderHandle decoder = committedDecoder(video_.get(), TSR_DEC_MONO, "grays", 2);
    // Forty requests on two workers leave plenty outstanding when the first callback raises the
    // flag.
    std::vector<int64_t> indices(40);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int64_t>(i % 4);
    uint8_t cancel = 0;
    Reports reports;
    reports.cancelAfterFirst = &cancel;
    ASSERT_EQ(tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), Reports::callback, &reports,
                                      &cancel),
              TSR_OK);
    EXPECT_EQ(reports.indices(), std::multiset<int64_t>(indices.begin(), indices.end()));
    // The flag stays 0 until some callback has run, so the first report cannot be a cancellation.
    EXPECT_GE(reports.count(TSR_OK), 1u);
    EXPECT_GE(reports.count(TSR_E_CANCELLED), 1u);
    // Each index ends in one of these two states; a third status would make the sum fall short.
    EXPECT_EQ(reports.count(TSR_OK) + reports.count(TSR_E_CANCELLED), indices.size());
}

TEST_F(DecodeAsyncTest, BadIndicesFailAloneWithTheMessageOnTheWorkerThread) {
    DecoderHandle decoder = committedDecoder(video_.get(), TSR_DEC_MONO, "grays", 2);
    // With frames 0 to 3, index 4 is the first one past the end. The largest int64 would overflow
    // if it were doubled into a field number before being checked.
    const std::vector<int64_t> indices{0, -1, 4, 2, std::numeric_limits<int64_t>::max()};
    Reports reports;
    ASSERT_EQ(tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), Reports::callback, &reports,
                                      nullptr),
              TSR_OK);
    std::map<int64_t, Outcome> byIndex;
    for (const auto& r : reports.reports) byIndex[r.index] = {r.status, r.message};
    const Outcome outOfRange{TSR_E_OUT_OF_RANGE, "tsr_decode_frame: frame_index out of range"};
    EXPECT_EQ(byIndex[0], (Outcome{TSR_OK, ""}));
    EXPECT_EQ(byIndex[2], (Outcome{TSR_OK, ""}));
    EXPECT_EQ(byIndex[-1], outOfRange);
    EXPECT_EQ(byIndex[4], outOfRange);
    EXPECT_EQ(byIndex[std::numeric_limits<int64_t>::max()], outOfRange);
    // The map above folds repeated callbacks for one index into a single entry, so the number of
    // reports is compared separately.
    EXPECT_EQ(reports.reports.size(), indices.size());
}

TEST_F(DecodeAsyncTest, RefusedCallsSayWhyAndMakeNoCallbacks) {
    // One decoder for each state that matters: not committed, committed without a decoding kind,
    // and ready to decode.
    DecoderHandle open = createDecoder(video_.get(), TSR_DEC_MONO);
    DecoderHandle none = committedDecoder(video_.get(), TSR_DEC_NONE);
    DecoderHandle mono = committedDecoder(video_.get());
    const int64_t index = 0;
    Reports reports;
    struct Case {
        tsr_decoder* decoder;
        const int64_t* indices;
        uint64_t count;
        tsr_decode_callback callback;
        Outcome expected;
    };
    // A null index list is refused with a count of 3 but accepted with a count of 0. The count
    // made from -1 is 2^64 - 1, which has to be rejected before any index is read, as the list
    // holds just one.
    const Case cases[] = {
        {nullptr, &index, 1, Reports::callback, {TSR_E_INVALID_ARG, "tessaro: tsr_decode_frames_async: null argument"}},
        {mono.get(), &index, 1, nullptr, {TSR_E_INVALID_ARG, "tessaro: tsr_decode_frames_async: null argument"}},
        {mono.get(), nullptr, 3, Reports::callback,
         {TSR_E_INVALID_ARG, "tessaro: tsr_decode_frames_async: null argument (indices)"}},
        {open.get(), &index, 1, Reports::callback,
         {TSR_E_INVALID_ARG, "tsr_decode_frames_async: tsr_decoder_commit not called"}},
        {none.get(), &index, 1, Reports::callback,
         {TSR_E_DECODER_INCOMPATIBLE, "tsr_decode_frames_async: decoder kind is TSR_DEC_NONE (geometry/dropout only)"}},
        // -1 passed through a signed count.
        {mono.get(), &index, static_cast<uint64_t>(int64_t{-1}), Reports::callback,
         {TSR_E_INVALID_ARG, "tsr_decode_frames_async: count out of range"}},
        {mono.get(), nullptr, 0, Reports::callback, {TSR_OK, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(tsr_decode_frames_async(c.decoder, c.indices, c.count, c.callback, &reports, nullptr)),
                  c.expected);
    // All the cases share this object, so one check covers them, including the accepted call with
    // nothing to do.
    EXPECT_TRUE(reports.reports.empty());
}

// Synchronous and asynchronous decodes, dropout queries and statistics at once on one handle,
// with dropout correction from an extra capture (whose alignment is built by the first decode).
TEST_F(DecodeAsyncTest, ConcurrentUseOfOneHandle) {
    SmallCapture damaged;
    // Fields 1 and 2 damage frame 0, fields 5 and 6 damage frame 2, and frames 1 and 3 need no
    // correction, so corrected and plain decodes run side by side.
    damaged.dropouts = {{1, 10, 30, 4}, {2, 20, 40, 5}, {5, 8, 50, 3}, {6, 0, 64, 7}};
    VideoPtr video = openSmallCapture(dir_ / "damaged.tbc", damaged);
    writeSmallCapture(dir_ / "extra.tbc", {});
    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), (dir_ / "extra.tbc").c_str(), nullptr), TSR_OK);
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
    cropSmall(decoder.get());
    ASSERT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "grays"), TSR_OK);
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "thread_count", 3), TSR_OK);
    tsr_dropout_settings settings{};
    settings.correct = 1;
    ASSERT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();

    std::vector<int64_t> indices(24);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int64_t>(i % 4);
    Reports reports;
    // Raised from several threads, and compared only after they have all joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // The returned status is dropped; a refused call would still show up below as missing
        // indices.
        tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), Reports::callback, &reports, nullptr);
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // t is captured by value, since the loop variable changes while the threads run. The
            // two threads stay one frame apart: one goes 0, 1, 2, 3 and the other 1, 2, 3, 0.
            for (int64_t i = 0; i < 8; ++i) {
                tsr_frame* frame = nullptr;
                if (tsr_decode_frame(decoder.get(), (i + t) % 4, &frame) != TSR_OK) ++failures;
                tsr_frame_free(frame);
            }
        });
    threads.emplace_back([&] {
        for (int64_t i = 0; i < 8; ++i) {
            tsr_dropout_span* spans = nullptr;
            int64_t count = 0;
            tsr_dropout_stats stats{};
            if (tsr_decoder_get_dropout_spans(decoder.get(), i % 4, TSR_DROPOUT_DETECT_EXACT, &spans, &count) != TSR_OK)
                ++failures;
            tsr_dropout_spans_free(spans);
            // No decode need have finished by now, so the status does not count as a failure; the
            // call is here to run against the others.
            tsr_decoder_get_last_dropout_stats(decoder.get(), &stats);
        }
    });
    // The threads hold references to the locals of this test, so they must all end before the
    // results are read and the locals go.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(reports.indices(), std::multiset<int64_t>(indices.begin(), indices.end()));
    EXPECT_EQ(reports.count(TSR_OK), indices.size());
}

}  // namespace
}  // namespace tsr::test
