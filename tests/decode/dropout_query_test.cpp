/*
 * Checks how recorded dropout runs and chroma clicks become spans in output coordinates, then how
 * queries, masks and statistics expose them. The first test feeds single fields straight to the
 * span conversion; the others go through the C interface on a small capture with four runs in
 * frame 1. One span list, worked out by hand from those runs, is the reference for the span query,
 * the mask and the click merge. Queries need a committed decoder, while clicks and statistics also
 * need a prior decode, as both are kept on the decoder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decode_fixture.h"
#include "fake_decoder.h"
#include "pipeline/dropout_detection.h"
#include "pipeline/frame_conversion.h"

// The span record is a plain C struct; tests compare and print it whole.
inline bool operator==(const tsr_dropout_span& a, const tsr_dropout_span& b) {
    return a.row == b.row && a.first_sample == b.first_sample && a.end_sample == b.end_sample && a.origin == b.origin;
}

// This printer and the comparison above sit in the global namespace because that is where the C
// struct lives. Argument-dependent lookup from inside std::vector and GoogleTest would not find
// them in tsr::test.
inline void PrintTo(const tsr_dropout_span& s, std::ostream* out) {
    *out << "{" << s.row << ", " << s.first_sample << ", " << s.end_sample << ", " << s.origin << "}";
}

namespace tsr::test {
namespace {

// One recorded run and the spans it should give. fieldLine counts from 1, so a first field's line
// n lands on row 2(n - 1) and a second field's on the row after; both sample ranges exclude their
// end.
struct FieldSpanCase {
    const char* label;
    bool firstField;
    int32_t fieldLine;
    int32_t startx;
    int32_t endx;
    int32_t mode;
    std::vector<tsr_dropout_span> expected;
};

// Active window 100 .. 899 of a 1135-sample row, 2 samples of left padding, no top padding.
TEST(DropoutSpans, FieldRunsTranslateToOutputCoordinates) {
    // Output sample = recorded sample - 100 + 2, so 150 .. 160 becomes 52 .. 62. The picture ends
    // at 802 of 804 columns, and spans are clipped there, so they never reach the padding on
    // either side.
    const pipeline::SpanGeometry geometry{100, 800, 804, 40, 0, 2, 0, 1135};
    const FieldSpanCase cases[] = {
        {"first field line 1", true, 1, 150, 160, TSR_DROPOUT_DETECT_EXACT, {{0, 52, 62, 0}}},
        {"second field line 1", false, 1, 150, 160, TSR_DROPOUT_DETECT_EXACT, {{1, 52, 62, 0}}},
        {"left of the window", true, 3, 10, 20, TSR_DROPOUT_DETECT_EXACT, {}},
        {"across the left edge", true, 3, 90, 110, TSR_DROPOUT_DETECT_EXACT, {{4, 2, 12, 0}}},
        {"widened across the left edge", true, 3, 90, 110, TSR_DROPOUT_DETECT_OVERCORRECT, {{4, 2, 36, 0}}},
        {"widened at the row start", true, 3, 20, 130, TSR_DROPOUT_DETECT_OVERCORRECT, {{4, 2, 56, 0}}},
        {"widened to the row end", false, 3, 880, 1120, TSR_DROPOUT_DETECT_OVERCORRECT, {{5, 758, 802, 0}}},
        {"last row", false, 20, 150, 160, TSR_DROPOUT_DETECT_EXACT, {{39, 52, 62, 0}}},
        {"right of the window", false, 3, 900, 950, TSR_DROPOUT_DETECT_EXACT, {}},
        {"below the frame", false, 21, 150, 160, TSR_DROPOUT_DETECT_EXACT, {}},
        {"empty run", true, 3, 200, 200, TSR_DROPOUT_DETECT_EXACT, {}},
    };
    for (const FieldSpanCase& c : cases) {
        metadata::Field field;
        field.isFirstField = c.firstField;
        field.dropOuts.append(c.startx, c.endx, c.fieldLine);
        // The conversion appends to the vector it is given, so each case starts with an empty one
        // to keep earlier results out of the comparison.
        std::vector<tsr_dropout_span> spans;
        pipeline::appendFieldSpans(field, geometry, c.mode, spans);
        EXPECT_EQ(spans, c.expected) << c.label;
    }
}

// Gives each test its own directory and capture. The directory is a fixture member, so it outlives
// the videos and decoders that a test body holds as locals.
class DropoutQueryTest : public ::testing::Test {
protected:
    // Frame 1 (fields 3 and 4) has runs listed out of order; the others have none.
    VideoPtr openDamaged() {
        SmallCapture capture;
        // Each entry is field, start, end, field line. Field 4 comes before field 3, and 50 .. 60
        // before 9 .. 12 on the same line, so passing stored order through would not match the
        // sorted expectation.
        capture.dropouts = {{4, 30, 40, 2}, {3, 20, 25, 6}, {3, 50, 60, 2}, {3, 9, 12, 2}};
        return openSmallCapture(dir_ / "cap.tbc", capture);
    }

    TempDir dir_;
};

// Frame rows 2 (field 3 line 2), 3 (field 4 line 2) and 10 (field 3 line 6), less the first active
// line 1; samples less the active start 8, clipped to the 48 active samples.
const std::vector<tsr_dropout_span> kFrame1Spans{{1, 1, 4, 0}, {1, 42, 48, 0}, {2, 22, 32, 0}, {9, 12, 17, 0}};

// Runs a query that must succeed and copies the result. The count starts at -1 so that a call
// leaving it unset fails the check that a null pointer and a zero count go together. The handle
// takes ownership before the copy, so the array is released on return.
std::vector<tsr_dropout_span> querySpans(tsr_decoder* decoder, int64_t index, int32_t mode = TSR_DROPOUT_DETECT_EXACT) {
    tsr_dropout_span* spans = nullptr;
    int64_t count = -1;
    EXPECT_EQ(tsr_decoder_get_dropout_spans(decoder, index, mode, &spans, &count), TSR_OK) << tsr_last_error();
    SpansHandle owned(spans);
    EXPECT_EQ(spans == nullptr, count == 0);
    return std::vector<tsr_dropout_span>(spans, spans + count);
}

TEST_F(DropoutQueryTest, SpansAreSortedAndWorkForEveryCommittedKind) {
    VideoPtr video = openDamaged();
    // The spans come from the capture's metadata, so the result must be the same with no decoding
    // kind and with mono. Frames 0 and 3 have no runs and must succeed with an empty list rather
    // than fail.
    for (int32_t kind : {TSR_DEC_NONE, TSR_DEC_MONO}) {
        DecoderHandle decoder = committedDecoder(video.get(), kind);
        EXPECT_EQ(querySpans(decoder.get(), 1), kFrame1Spans) << kind;
        EXPECT_TRUE(querySpans(decoder.get(), 0).empty());
        EXPECT_TRUE(querySpans(decoder.get(), 3).empty());
    }
    tsr_dropout_spans_free(nullptr);
}

TEST_F(DropoutQueryTest, RefusedQueriesSayWhy) {
    VideoPtr video = openDamaged();
    DecoderHandle open = createDecoder(video.get(), TSR_DEC_NONE);
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_NONE);
    // Non-null and non-zero starting values make it visible that a refused call resets its
    // outputs. The pointer is a marker and is never dereferenced.
    tsr_dropout_span* spans = reinterpret_cast<tsr_dropout_span*>(1);
    int64_t count = 7;
    const auto spansCall = [&](tsr_decoder* d, int64_t index, int32_t mode) {
        return outcome(tsr_decoder_get_dropout_spans(d, index, mode, &spans, &count));
    };
    const std::string spansEntry = "tsr_decoder_get_dropout_spans";
    EXPECT_EQ(outcome(tsr_decoder_get_dropout_spans(decoder.get(), 0, 0, &spans, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: " + spansEntry + ": null argument"}));
    // Index 0 and mode 0 are accepted on a committed decoder, so the missing commit is the sole
    // reason for refusal. The first call had no count pointer, so the count can only have been
    // zeroed here.
    EXPECT_EQ(spansCall(open.get(), 0, 0), (Outcome{TSR_E_INVALID_ARG, spansEntry + ": tsr_decoder_commit not called"}));
    EXPECT_EQ(spans, nullptr);
    EXPECT_EQ(count, 0);
    for (int32_t mode : {2, -1})
        EXPECT_EQ(spansCall(decoder.get(), 0, mode), (Outcome{TSR_E_INVALID_ARG, spansEntry + ": unknown detect mode"}));
    // The capture has frames 0 .. 3, so -1 and 4 are the nearest indices outside it. The message
    // names the shared dropout query instead of the entry point, and the mask call below reports
    // the same text.
    for (int64_t index : {int64_t{-1}, int64_t{4}})
        EXPECT_EQ(spansCall(decoder.get(), index, 0),
                  (Outcome{TSR_E_OUT_OF_RANGE, "tessaro dropout query: frame_index out of range"}));

    tsr_frame* mask = reinterpret_cast<tsr_frame*>(1);
    const std::string maskEntry = "tsr_decode_dropout_mask";
    EXPECT_EQ(outcome(tsr_decode_dropout_mask(nullptr, 0, 0, &mask)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: " + maskEntry + ": null argument"}));
    EXPECT_EQ(outcome(tsr_decode_dropout_mask(open.get(), 0, 0, &mask)),
              (Outcome{TSR_E_INVALID_ARG, maskEntry + ": tsr_decoder_commit not called"}));
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(outcome(tsr_decode_dropout_mask(decoder.get(), 0, 5, &mask)),
              (Outcome{TSR_E_INVALID_ARG, maskEntry + ": unknown detect mode"}));
    EXPECT_EQ(outcome(tsr_decode_dropout_mask(decoder.get(), -1, 0, &mask)),
              (Outcome{TSR_E_OUT_OF_RANGE, "tessaro dropout query: frame_index out of range"}));

    // Neither of these calls needs a commit to reach its null check. Their message starts with the
    // function name, without the library prefix the two query functions use for a null argument.
    tsr_dropout_settings settings{};
    tsr_dropout_stats stats{};
    EXPECT_EQ(outcome(tsr_decoder_set_dropout(decoder.get(), nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_set_dropout: null argument"}));
    EXPECT_EQ(outcome(tsr_decoder_set_dropout(nullptr, &settings)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_set_dropout: null argument"}));
    EXPECT_EQ(outcome(tsr_decoder_get_last_dropout_stats(nullptr, &stats)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_get_last_dropout_stats: null argument"}));
}

TEST_F(DropoutQueryTest, MasksMarkTheSpansInTheOutputSampleType) {
    VideoPtr video = openDamaged();
    // The mask takes its sample type from the decoder's output format but is a single grey plane
    // either way, even when the format has three planes.
    for (const char* format : {"grays", "yuv444p16"}) {
        DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_NONE, format);
        tsr_frame* raw = nullptr;
        ASSERT_EQ(tsr_decode_dropout_mask(decoder.get(), 1, TSR_DROPOUT_DETECT_EXACT, &raw), TSR_OK);
        FrameHandle mask(raw);
        tsr_frame_info info{};
        ASSERT_EQ(tsr_frame_get_info(mask.get(), &info), TSR_OK);
        EXPECT_EQ(info.width, 48);
        EXPECT_EQ(info.height, 20);
        EXPECT_EQ(info.plane_count, 1);
        EXPECT_EQ(info.frame_index, 1);
        // Doubles hold both float and 16-bit samples exactly, so one comparison serves both
        // formats. Copying 48 * 20 values in one go relies on rows being packed without gaps.
        std::vector<double> marks;
        ptrdiff_t stride = 0;
        if (std::string(format) == "grays") {
            EXPECT_EQ(info.pixel_format, TSR_PIXEL_GRAYS);
            const float* plane = nullptr;
            ASSERT_EQ(tsr_frame_get_plane_float(mask.get(), TSR_PLANE_Y, &plane, &stride), TSR_OK);
            marks.assign(plane, plane + 48 * 20);
        } else {
            EXPECT_EQ(info.pixel_format, TSR_PIXEL_GRAY16);
            const uint16_t* plane = nullptr;
            ASSERT_EQ(tsr_frame_get_plane(mask.get(), TSR_PLANE_Y, &plane, &stride), TSR_OK);
            marks.assign(plane, plane + 48 * 20);
        }
        std::vector<double> expected(48 * 20, 0.0);
        const double on = std::string(format) == "grays" ? 1.0 : 65535.0;
        // The span end is exclusive: {2, 22, 32} marks indices 2 * 48 + 22 = 118 to 127. Comparing
        // the whole plane also proves that nothing outside the spans is marked.
        for (const tsr_dropout_span& s : kFrame1Spans)
            for (int32_t x = s.first_sample; x < s.end_sample; ++x) expected[static_cast<size_t>(s.row * 48 + x)] = on;
        EXPECT_EQ(marks, expected) << format;
    }
}

TEST_F(DropoutQueryTest, StatisticsFollowTheLastDecode) {
    VideoPtr video = openDamaged();
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", 1);
    // Starting from ones shows that the query writes zeros when nothing has been decoded yet.
    tsr_dropout_stats stats{1, 1, 1};
    ASSERT_EQ(tsr_decoder_get_last_dropout_stats(decoder.get(), &stats), TSR_OK);
    EXPECT_EQ(stats.corrected + stats.failed + stats.total_distance, 0);

    // Decodes a frame and reads the statistics after freeing it, since they belong to the decoder
    // and not to the frame.
    const auto decodeAndStats = [&](int64_t index) {
        tsr_frame* frame = nullptr;
        EXPECT_EQ(tsr_decode_frame(decoder.get(), index, &frame), TSR_OK) << tsr_last_error();
        tsr_frame_free(frame);
        tsr_dropout_stats out{-1, -1, -1};
        EXPECT_EQ(tsr_decoder_get_last_dropout_stats(decoder.get(), &out), TSR_OK);
        return out;
    };
    stats = decodeAndStats(1);  // correction off
    EXPECT_EQ(stats.corrected + stats.failed + stats.total_distance, 0);

    // The settings are changed on a committed decoder and apply from the next decode.
    tsr_dropout_settings settings{};
    settings.correct = 1;
    ASSERT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
    stats = decodeAndStats(1);
    // Each of the four runs in frame 1 counts once, as corrected or failed. The split is left open
    // apart from requiring at least one success.
    EXPECT_EQ(stats.corrected + stats.failed, 4);
    EXPECT_GT(stats.corrected, 0);
    EXPECT_GT(stats.total_distance, 0);
    // Decoding a frame without runs must bring the totals back to zero, which shows that they are
    // replaced and not summed over decodes.
    stats = decodeAndStats(0);  // no dropouts in frame 0
    EXPECT_EQ(stats.corrected + stats.failed + stats.total_distance, 0);
}

// A line-sequential decode's chroma clicks, as the SECAM decoder reports them in frame coordinates.
void fillClicks(output::ComponentFrame& frame, const metadata::VideoParameters&) {
    frame.clickSpans = {{5, 10, 20}, {0, 10, 20}, {6, 0, 4}, {7, 50, 100}, {21, 10, 20}};
    frame.clickThresholds = {true, 6.5, 1.25};
}

TEST_F(DropoutQueryTest, ChromaClicksJoinTheSpansOfTheirFrame) {
    VideoPtr video = openDamaged();
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", 1);
    // The fake goes in after the commit, because it replaces the instances the committed handle
    // already holds. The decode that follows is what records the clicks; a query alone would find
    // just the metadata runs.
    installFake(decoder.get(), fillClicks);
    tsr_frame* frame = nullptr;
    ASSERT_EQ(tsr_decode_frame(decoder.get(), 1, &frame), TSR_OK) << tsr_last_error();
    tsr_frame_free(frame);

    // Rows 0 and 21 lie outside the active lines, samples 0 .. 3 left of the active window.
    std::vector<tsr_dropout_span> expected = kFrame1Spans;
    expected.push_back({4, 2, 12, TSR_DROPOUT_ORIGIN_CHROMA_CLICK});
    expected.push_back({6, 42, 48, TSR_DROPOUT_ORIGIN_CHROMA_CLICK});
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.row != b.row ? a.row < b.row : a.first_sample < b.first_sample;
    });
    EXPECT_EQ(querySpans(decoder.get(), 1), expected);
    // Frame 2 has no recorded runs and was not decoded, so this shows that frame 1's clicks stay
    // with frame 1.
    EXPECT_TRUE(querySpans(decoder.get(), 2).empty());
    double dip = 0.0;
    double overshoot = 0.0;
    ASSERT_EQ(tsr_decoder_get_chroma_click_thresholds(decoder.get(), &dip, &overshoot), TSR_OK);
    EXPECT_DOUBLE_EQ(dip, 6.5);
    EXPECT_DOUBLE_EQ(overshoot, 1.25);
}

TEST_F(DropoutQueryTest, TheClickSpanMapKeepsAtMost4097Frames) {
    VideoPtr video = openDamaged();
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", 1);
    output::ComponentFrame frame;
    fillClicks(frame, {});
    // Records directly, without 5000 decodes. Once the map is full the lowest index goes first,
    // leaving 903 .. 4999, and the first key is 5000 - 4097 = 903.
    for (int64_t index = 0; index < 5000; ++index) pipeline::recordChromaClicks(*decoder, frame, index);
    EXPECT_EQ(decoder->spanMap.size(), 4097u);
    EXPECT_EQ(decoder->spanMap.begin()->first, 5000 - 4097);
}

}  // namespace
}  // namespace tsr::test
