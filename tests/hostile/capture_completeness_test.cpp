/*
 * Shows how a capture behaves when its sample file ends before the sidecar says it should. Both
 * tests open a three-frame capture holding three of its six fields: one compares the two field
 * counts, the other decodes frame by frame and watches the fallback counter grow. Such a capture
 * opens and decodes with TSR_OK, so these counters are how a caller learns of the gap.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;

// A 3-frame PAL capture whose sample file holds only its first `fieldsInFile` fields.
tsr::test::VideoPtr truncatedCapture(const tsr::test::TempDir& dir, int32_t fieldsInFile) {
    TbcGeometry g;
    // The sidecar claims six fields, two for each frame, whatever the sample file holds.
    g.fields = 6;
    tsr::test::writeTbcCapture(dir / "cap.tbc", g, fieldsInFile);
    tsr_video* video = nullptr;
    // An ASSERT can't be used in a function that returns a value, so after a failed open the tests
    // go on with whatever pointer is returned.
    EXPECT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
        << tsr_last_error();
    return tsr::test::VideoPtr(video);
}

TEST(CaptureCompleteness, FieldCountsCompareTheFileWithTheSidecar) {
    tsr::test::TempDir dir;
    const tsr::test::VideoPtr video = truncatedCapture(dir, 3);
    // Starting at -1 tells an output that was never written from a real count.
    int64_t inFile = -1, inSidecar = -1;
    ASSERT_EQ(tsr_video_get_field_counts(video.get(), &inFile, &inSidecar), TSR_OK);
    EXPECT_EQ(inFile, 3);
    EXPECT_EQ(inSidecar, 6);
    EXPECT_EQ(tsr_video_get_field_counts(nullptr, &inFile, &inSidecar), TSR_E_INVALID_ARG);
    EXPECT_EQ(tsr_last_error(), std::string("tsr_video_get_field_counts: null argument"));
    EXPECT_EQ(tsr_video_get_field_counts(video.get(), nullptr, &inSidecar), TSR_E_INVALID_ARG);
}

// Frame 0 is whole, frame 1 lacks its second field, frame 2 both: two fallback frames.
TEST(CaptureCompleteness, DecodesCountTheFramesThatCameOutBlank) {
    tsr::test::TempDir dir;
    const tsr::test::VideoPtr video = truncatedCapture(dir, 3);
    tsr_decoder* decoder = nullptr;
    ASSERT_EQ(tsr_decoder_create(video.get(), TSR_DEC_MONO, &decoder), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder), TSR_OK) << tsr_last_error();
    int64_t blank = -1;
    for (int64_t frame = 0; frame < 3; ++frame) {
        tsr_frame* decoded = nullptr;
        EXPECT_EQ(tsr_decode_frame(decoder, frame, &decoded), TSR_OK) << tsr_last_error();
        tsr_frame_free(decoded);
        ASSERT_EQ(tsr_decoder_get_fallback_frame_count(decoder, &blank), TSR_OK);
        // The counter adds up over the decoder's life. It reads 0 after frame 0, 1 after frame 1
        // and 2 after frame 2, which happens to equal the frame index.
        EXPECT_EQ(blank, frame) << "after frame " << frame;
    }
    EXPECT_EQ(tsr_decoder_get_fallback_frame_count(nullptr, &blank), TSR_E_INVALID_ARG);
    EXPECT_EQ(tsr_last_error(), std::string("tessaro: tsr_decoder_get_fallback_frame_count: null argument"));
    tsr_decoder_free(decoder);
}

}  // namespace
