/*
 * Checks how decodes, span queries and mask queries fail when a capture file shrinks after it was
 * opened, and how dropout runs with impossible positions are clipped. Each helper makes one call
 * of the flat interface, takes its status and message as an Outcome, frees the result and hands
 * the Outcome back for comparison. The truncating tests commit the decoder first and resize the
 * file afterwards, so the handle still expects four frames and the failure comes from reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "decode_fixture.h"

// Captures that go bad after opening, and dropout lists that point anywhere.
namespace tsr::test {
namespace {

const Outcome kCutShort{TSR_E_IO, "Could not read field data from input TBC file"};
// Two bytes per sample: 2 * 64 * 12 = 1536 bytes a field, so one frame takes 3072.
constexpr uintmax_t kFieldBytes = 2 * SmallCapture::width * SmallCapture::height;

class CaptureFaultsTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// The Outcome is taken before the spans are freed, so the message belongs to the query itself.
Outcome spansOf(tsr_decoder* decoder, int64_t index, int32_t mode, std::vector<tsr_dropout_span>& out) {
    tsr_dropout_span* spans = nullptr;
    int64_t count = 0;
    const Outcome result = outcome(tsr_decoder_get_dropout_spans(decoder, index, mode, &spans, &count));
    // If a failed call leaves the pointer null and the count 0, this is a valid empty range and
    // clears what an earlier query left in out.
    out.assign(spans, spans + count);
    tsr_dropout_spans_free(spans);
    return result;
}

Outcome maskOf(tsr_decoder* decoder, int64_t index) {
    tsr_frame* mask = nullptr;
    const Outcome result = outcome(tsr_decode_dropout_mask(decoder, index, TSR_DROPOUT_DETECT_EXACT, &mask));
    tsr_frame_free(mask);
    return result;
}

Outcome decodeOnce(tsr_decoder* decoder, int64_t index) {
    tsr_frame* frame = nullptr;
    const Outcome result = outcome(tsr_decode_frame(decoder, index, &frame));
    tsr_frame_free(frame);
    return result;
}

TEST_F(CaptureFaultsTest, ACaptureCutShortAfterOpeningGivesTheReadersTextAsAnIoError) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", 2);
    std::filesystem::resize_file(dir_ / "cap.tbc", 2 * kFieldBytes);  // frame 0 only

    // Index 3 is still within the frame count known at opening, so the expected error is the read
    // failure and not an index out of range.
    EXPECT_EQ(decodeOnce(decoder.get(), 3), kCutShort);
    // A good decode right after a failed one shows that the failure does not stick to the handle.
    EXPECT_EQ(decodeOnce(decoder.get(), 0), (Outcome{TSR_OK, ""}));
    std::vector<tsr_dropout_span> spans;
    EXPECT_EQ(spansOf(decoder.get(), 2, TSR_DROPOUT_DETECT_EXACT, spans), kCutShort);
    EXPECT_EQ(spansOf(decoder.get(), 0, TSR_DROPOUT_DETECT_EXACT, spans), (Outcome{TSR_OK, ""}));
    EXPECT_EQ(maskOf(decoder.get(), 1), kCutShort);
    EXPECT_EQ(maskOf(decoder.get(), 0), (Outcome{TSR_OK, ""}));

    // Two workers may call back at once, hence the mutex. The map is read below without it, which
    // relies on the call returning only after its last callback.
    struct Seen {
        std::mutex mutex;
        std::map<int64_t, Outcome> byIndex;
    } seen;
    const std::vector<int64_t> indices{3, 0, 2};
    const auto callback = [](void* user, tsr_status status, int64_t index, tsr_frame* frame) {
        tsr_frame_free(frame);
        auto* s = static_cast<Seen*>(user);
        std::lock_guard lock(s->mutex);
        // outcome() reads the last error on the thread that runs the callback, which is where the
        // failed decode left its message.
        s->byIndex[index] = outcome(status);
    };
    ASSERT_EQ(tsr_decode_frames_async(decoder.get(), indices.data(), indices.size(), callback, &seen, nullptr), TSR_OK);
    EXPECT_EQ(seen.byIndex[3], kCutShort);
    EXPECT_EQ(seen.byIndex[2], kCutShort);
    EXPECT_EQ(seen.byIndex[0], (Outcome{TSR_OK, ""}));
}

TEST_F(CaptureFaultsTest, AnExtraCaptureCutShortFailsOnlyTheDecodesThatNeedIt) {
    SmallCapture damaged;
    damaged.dropouts = {{3, 10, 20, 5}};
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc", damaged);
    writeSmallCapture(dir_ / "extra.tbc", {});
    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), (dir_ / "extra.tbc").c_str(), nullptr), TSR_OK);
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
    cropSmall(decoder.get());
    tsr_dropout_settings settings{};
    settings.correct = 1;
    ASSERT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK);
    // The extra capture keeps fields 1 and 2. Frame 1 needs a replacement from its lost part and
    // fails; frame 0 has no dropouts and decodes.
    std::filesystem::resize_file(dir_ / "extra.tbc", 2 * kFieldBytes);

    EXPECT_EQ(decodeOnce(decoder.get(), 1), kCutShort);
    EXPECT_EQ(decodeOnce(decoder.get(), 0), (Outcome{TSR_OK, ""}));
}

// Runs a damaged capture's metadata might carry; none may crash or reach outside the field.
TEST_F(CaptureFaultsTest, DropoutRunsOutsideTheFieldAreIgnoredOrClipped) {
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    SmallCapture capture;
    capture.dropouts = {
        {1, 10, 20, 0},   {1, 10, 20, -3},  {1, 10, 20, 13},   {1, 10, 20, hi}, {1, 10, 20, lo},
        {2, -100, 12, 3}, {2, 60, 10000, 4}, {2, 40, 30, 5},   {2, lo, hi, 6},   {3, hi - 1, hi, 2},
        {3, lo, lo + 1, 2}, {4, 0, 64, 12},  {4, 0, 64, 1},
    };
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc", capture);
    for (int32_t mode : {TSR_DROPOUT_DETECT_EXACT, TSR_DROPOUT_DETECT_OVERCORRECT}) {
        for (int32_t intra : {0, 1}) {
            DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
            cropSmall(decoder.get());
            ASSERT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "grays"), TSR_OK);
            tsr_dropout_settings settings{};
            settings.correct = 1;
            settings.overcorrect = mode;
            settings.intra = intra;
            ASSERT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
            ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK);
            for (int64_t index : {0, 1}) {
                EXPECT_EQ(decodeOnce(decoder.get(), index), (Outcome{TSR_OK, ""})) << index;
                EXPECT_EQ(maskOf(decoder.get(), index), (Outcome{TSR_OK, ""})) << index;
                std::vector<tsr_dropout_span> spans;
                ASSERT_EQ(spansOf(decoder.get(), index, mode, spans), (Outcome{TSR_OK, ""}));
                EXPECT_FALSE(spans.empty());
                for (const tsr_dropout_span& s : spans) {
                    // Rows and samples count from the corner of the 48 × 20 crop, and end_sample
                    // is exclusive, so 48 is allowed.
                    EXPECT_TRUE(s.row >= 0 && s.row < 20) << s.row;
                    EXPECT_TRUE(0 <= s.first_sample && s.first_sample < s.end_sample && s.end_sample <= 48)
                        << s.first_sample << ".." << s.end_sample;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tsr::test
