/*
 * Checks the conversions between frame lines and signal lines, and between standard samples and
 * stored row samples, in both directions. The fixture writes a small synthetic capture to a
 * temporary directory and opens it, either as a TBC file described by its sidecar or as a CVBS
 * file described by declared parameters. Each test then converts a value, compares it with the
 * expected one and converts it back, so the two directions must be exact inverses. The limits are
 * probed one step outside the valid range, with the error text checked as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;
using tsr::test::VideoPtr;

class VideoGeometry : public ::testing::Test {
protected:
    VideoPtr openTbc(const TbcGeometry& g) {
        tsr::test::writeTbcCapture(dir / "cap.tbc", g);
        tsr_video* video = nullptr;
        // ASSERT macros need a function returning void, so a failed open is only recorded here and
        // the caller stops on an empty VideoPtr.
        EXPECT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
            << tsr_last_error();
        return VideoPtr(video);
    }

    VideoPtr openCvbs(int32_t standard, size_t fieldSamples, int32_t locked) {
        // Two fields of constant level make exactly one frame. The conversions depend on the row
        // layout and not on the sample content, so flat samples are enough.
        tsr::test::writeSamples(dir / "cap.cvbs", std::vector<uint16_t>(fieldSamples * 2, 16384));
        tsr_video_params params{};
        params.standard = standard;
        params.encoding = 2;
        params.signal_state = 1;
        // This flag selects how the rows are cut: 0 gives rows that start at sync, 1 gives rows
        // that start at blanking.
        params.subcarrier_locked = locked;
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((dir / "cap.cvbs").c_str(), nullptr, &params, &video), TSR_OK)
            << tsr_last_error();
        return VideoPtr(video);
    }

    tsr::test::TempDir dir;
};

// PAL fields have 313 lines: frame rows alternate between the fields, first field on even rows.
TEST_F(VideoGeometry, FrameAndSignalLines) {
    const VideoPtr video = openTbc(TbcGeometry{});
    ASSERT_TRUE(video);
    struct Case {
        int32_t frameLine, signalLine;
    };
    // An even frame line f maps to f / 2 + 1 and an odd one to 313 + (f + 1) / 2. So 624 gives
    // 313, the last line of the first field, and 623 gives 313 + 312 = 625, the last line of the
    // second.
    for (const Case& c : {Case{0, 1}, Case{1, 314}, Case{2, 2}, Case{623, 625}, Case{624, 313}}) {
        int32_t signal = -1, frame = -1;
        ASSERT_EQ(tsr_video_frame_line_to_signal_line(video.get(), c.frameLine, &signal), TSR_OK);
        EXPECT_EQ(signal, c.signalLine) << "frame line " << c.frameLine;
        ASSERT_EQ(tsr_video_signal_line_to_frame_line(video.get(), c.signalLine, &frame), TSR_OK);
        EXPECT_EQ(frame, c.frameLine) << "signal line " << c.signalLine;
    }
    // Rejected calls must not write their output, so this value has to survive all four of them.
    int32_t untouched = 77;
    const std::string frameRange =
        "tsr_video_frame_line_to_signal_line: frame_line out of range [0, (2 * field_height) - 2]";
    const std::string signalRange =
        "tsr_video_signal_line_to_frame_line: signal_line out of range [1, (2 * field_height) - 1]";
    // With 313 lines per field the last frame line is 2 * 313 - 2 = 624, which makes 625 the first
    // one too many.
    for (int32_t bad : {-1, 625}) {
        EXPECT_EQ(tsr_video_frame_line_to_signal_line(video.get(), bad, &untouched), TSR_E_OUT_OF_RANGE);
        EXPECT_EQ(tsr_last_error(), frameRange);
    }
    for (int32_t bad : {0, 626}) {
        EXPECT_EQ(tsr_video_signal_line_to_frame_line(video.get(), bad, &untouched), TSR_E_OUT_OF_RANGE);
        EXPECT_EQ(tsr_last_error(), signalRange);
    }
    EXPECT_EQ(untouched, 77);
}

// The tallest field a PAL sidecar may declare (twice the nominal 313 lines).
TEST_F(VideoGeometry, TallestFieldsConvertExactly) {
    TbcGeometry tall;
    tall.fieldHeight = 626;
    tsr::test::writeTbcCapture(dir / "cap.tbc", tall, 1);
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &raw), TSR_OK)
        << tsr_last_error();
    const VideoPtr video(raw);
    const int32_t fH = tall.fieldHeight;
    struct Case {
        int32_t frameLine, signalLine;
    };
    for (const Case& c : {Case{2 * fH - 3, 2 * fH - 1}, Case{2 * fH - 2, fH}, Case{1, fH + 1}}) {
        int32_t signal = -1, frame = -1;
        ASSERT_EQ(tsr_video_frame_line_to_signal_line(video.get(), c.frameLine, &signal), TSR_OK);
        EXPECT_EQ(signal, c.signalLine) << "frame line " << c.frameLine;
        ASSERT_EQ(tsr_video_signal_line_to_frame_line(video.get(), c.signalLine, &frame), TSR_OK);
        EXPECT_EQ(frame, c.frameLine) << "signal line " << c.signalLine;
    }
}

// Standard sample 0 is the first active sample of the standard line; where it sits in a stored
// row depends on how the rows are cut.
TEST_F(VideoGeometry, StandardAndRowSamples) {
    struct Case {
        std::string what;
        int32_t standard;
        size_t fieldSamples;
        int32_t locked;
        int32_t width;
        // Row position of standard sample 0. Rows cut at blanking place it further right than rows
        // cut at sync, by 10 samples for PAL (187 against 177) and 17 for NTSC (142 against 125).
        int32_t shift;
    };
    for (const Case& c : {Case{"PAL sync-start rows", TSR_STD_PAL, 1135 * 313, 0, 1135, 177},
                          Case{"PAL blanking-start rows", TSR_STD_PAL, 1135 * 313, 1, 1135, 187},
                          Case{"NTSC blanking-start rows", TSR_STD_NTSC, 910 * 263, 1, 910, 142},
                          Case{"NTSC sync-start rows", TSR_STD_NTSC, 910 * 263, 0, 910, 125},
                          Case{"PAL-M blanking-start rows", TSR_STD_PAL_M, 909 * 263, 1, 909, 141},
                          Case{"SECAM on the PAL lattice", TSR_STD_SECAM, 1135 * 313, 0, 1135, 177}}) {
        SCOPED_TRACE(c.what);
        const VideoPtr video = openCvbs(c.standard, c.fieldSamples, c.locked);
        ASSERT_TRUE(video);
        // The samples straddle the wrap at the row end. For PAL with shift 177, sample 957 lands
        // on row sample 1134, the last one, and 958 wraps to 0, while 1134 ends up at 176.
        for (int32_t s : {0, 1, c.width - c.shift - 1, c.width - c.shift, c.width - 1}) {
            int32_t row = -1, back = -1;
            ASSERT_EQ(tsr_video_standard_sample_to_row_sample(video.get(), s, &row), TSR_OK) << tsr_last_error();
            EXPECT_EQ(row, (s + c.shift) % c.width);
            ASSERT_EQ(tsr_video_row_sample_to_standard_sample(video.get(), row, &back), TSR_OK);
            EXPECT_EQ(back, s);
        }
        int32_t out = 0;
        EXPECT_EQ(tsr_video_standard_sample_to_row_sample(video.get(), c.width, &out), TSR_E_OUT_OF_RANGE);
        EXPECT_STREQ(tsr_last_error(),
                     "tsr_video_standard_sample_to_row_sample: standard_sample out of range [0, field_width - 1]");
        EXPECT_EQ(tsr_video_row_sample_to_standard_sample(video.get(), -1, &out), TSR_E_OUT_OF_RANGE);
        EXPECT_STREQ(tsr_last_error(),
                     "tsr_video_row_sample_to_standard_sample: row_sample out of range [0, field_width - 1]");
    }
}

TEST_F(VideoGeometry, SampleConversionsNeedTheStandardRowWidth) {
    TbcGeometry narrow;
    // Any width other than the 1135 samples of a standard PAL line leaves the sample shift
    // undefined, so both directions must refuse even sample 0.
    narrow.fieldWidth = 1100;
    const VideoPtr video = openTbc(narrow);
    ASSERT_TRUE(video);
    int32_t out = 0;
    EXPECT_EQ(tsr_video_standard_sample_to_row_sample(video.get(), 0, &out), TSR_E_UNSUPPORTED);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_standard_sample_to_row_sample: source row width 1100 is not the "
                                   "standard 4fsc line of 1135 samples");
    EXPECT_EQ(tsr_video_row_sample_to_standard_sample(video.get(), 0, &out), TSR_E_UNSUPPORTED);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_row_sample_to_standard_sample: source row width 1100 is not the "
                                   "standard 4fsc line of 1135 samples");
    // Line conversions do not care about the row width.
    EXPECT_EQ(tsr_video_frame_line_to_signal_line(video.get(), 1, &out), TSR_OK);
    EXPECT_EQ(out, 314);
}

}  // namespace
