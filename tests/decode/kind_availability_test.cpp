/*
 * Checks what a commit settles: whether the decoder kind exists in this build, and what picture
 * information follows from the system and the active lines. The first test walks the library's own
 * list of kinds, so it needs no change when a build holds more or fewer. The second commits a mono
 * decoder for several crops and compares the rate, sample aspect and field order it reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "decode_fixture.h"

namespace tsr::test {
namespace {

class KindAvailabilityTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// Whatever this build holds, commit and the availability query agree, and a refusal names the kind.
TEST_F(KindAvailabilityTest, CommitRefusesExactlyTheKindsThisBuildLacks) {
    for (int32_t i = 0; i < tsr_decoder_kind_count(); ++i) {
        const int32_t kind = tsr_decoder_kind_at(i);
        // Automatic choice is not one fixed kind, and no model is supplied here, so both are left
        // out.
        if (kind == TSR_DEC_AUTO || tsr_decoder_kind_needs_model(kind)) continue;
        const std::string name = tsr_decoder_kind_name(kind);
        VideoPtr video = openSmallCapture(dir_ / (name + ".tbc"));
        DecoderHandle decoder = createDecoder(video.get(), kind);
        cropSmall(decoder.get());
        const Outcome result = outcome(tsr_decoder_commit(decoder.get()));
        // The full refusal is compared, code and text. For an available kind just this outcome is
        // ruled out, so a commit failing for another reason does not fail the test.
        const Outcome refused{TSR_E_DECODER_UNKNOWN,
                              "tsr_decoder_commit: decoder kind \"" + name + "\" is not available in this build"};
        if (tsr_decoder_kind_is_available(kind))
            EXPECT_NE(result, refused) << name;
        else
            EXPECT_EQ(result, refused) << name;
    }
}

// Both line numbers are inclusive, so 1 .. 20 is 20 rows. The expected values are frame rate,
// sample aspect and top field first, in that order.
struct PictureCase {
    const char* system;
    int32_t firstLine;
    int32_t lastLine;
    int32_t padding;
    tsr_picture_info expected;
};

// Top padding goes on one row at a time while the row count is odd, which can change the field
// of the first output row.
TEST_F(KindAvailabilityTest, PictureInfoFollowsTheSystemAndTheFirstOutputRow) {
    const PictureCase cases[] = {
        {"PAL", 1, 20, 1, {25, 1, 259, 311, 0}},
        {"PAL", 2, 21, 1, {25, 1, 259, 311, 1}},
        {"PAL", 1, 19, 4, {25, 1, 259, 311, 1}},
        {"NTSC", 1, 20, 1, {30000, 1001, 352, 413, 0}},
    };
    for (const PictureCase& c : cases) {
        SmallCapture capture;
        capture.system = c.system;
        VideoPtr video = openSmallCapture(dir_ / "cap.tbc", capture);
        DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
        cropSmall(decoder.get());
        // These options follow the small crop so that the case's own lines take effect, and
        // precede the commit that fixes the geometry.
        ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "first_active_frame_line", c.firstLine), TSR_OK);
        ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "last_active_frame_line", c.lastLine), TSR_OK);
        ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "padding_multiple", c.padding), TSR_OK);
        tsr_picture_info info{};
        EXPECT_EQ(outcome(tsr_decoder_get_picture_info(decoder.get(), &info)),
                  (Outcome{TSR_E_INVALID_ARG, "tsr_decoder_get_picture_info: tsr_decoder_commit not called"}));
        ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
        ASSERT_EQ(tsr_decoder_get_picture_info(decoder.get(), &info), TSR_OK);
        const std::string label = std::string(c.system) + " " + std::to_string(c.firstLine);
        EXPECT_EQ(info.frame_rate_num, c.expected.frame_rate_num) << label;
        EXPECT_EQ(info.frame_rate_den, c.expected.frame_rate_den) << label;
        EXPECT_EQ(info.sample_aspect_num, c.expected.sample_aspect_num) << label;
        EXPECT_EQ(info.sample_aspect_den, c.expected.sample_aspect_den) << label;
        EXPECT_EQ(info.top_field_first, c.expected.top_field_first) << label;
    }
    EXPECT_EQ(outcome(tsr_decoder_get_picture_info(nullptr, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decoder_get_picture_info: null argument"}));
}

}  // namespace
}  // namespace tsr::test
