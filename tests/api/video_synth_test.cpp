/*
 * Round trips synthetic captures through the library: the generator builds a capture in memory,
 * writeCapture puts it on disk, the C interface opens it, and the handle's metadata and samples
 * are compared with what the generator holds. The fixture's temporary folder ties these steps
 * together, since the files must exist before the open call. VideoPtr takes over the raw handle
 * once the open has succeeded. Loops reuse one base name, so a later pass overwrites the files of
 * the one before, whose handle has been released by then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/video_handle.h"
#include "synth/synth.h"
#include "test_support.h"
#include "video_fixtures.h"

// Captures from the test-signal generator, whose encoder knows the true field phases and samples.
namespace {

using tsr::format::SampleEncoding;
using tsr::test::VideoPtr;

// Two frames give four fields, the number the phase tests count on. Setting cvbsEncoding is what
// selects a raw .cvbs capture; the .tbc test below leaves it unset and so builds its own options.
tsr::synth::Capture generate(tsr::synth::Standard standard, SampleEncoding encoding, bool yc, int firstPhaseId) {
    tsr::synth::Options options;
    options.standard = standard;
    options.frames = 2;
    options.cvbsEncoding = encoding;
    options.yc = yc;
    options.firstPhaseId = firstPhaseId;
    return tsr::synth::generate(options);
}

// Fields are numbered from 1, so the loop includes the count itself and field n lands at index n -
// 1 of the result.
std::vector<int32_t> phases(const tsr::metadata::LdDecodeMetaData& meta) {
    std::vector<int32_t> result;
    for (int32_t n = 1; n <= meta.getNumberOfFields(); ++n) result.push_back(meta.getField(n).fieldPhaseID);
    return result;
}

class VideoSynth : public ::testing::Test {
protected:
    std::string write(const tsr::synth::Capture& capture) {
        const std::string base = (dir / "cap").string();
        // EXPECT is used because a gtest ASSERT returns without a value and so cannot stand in a
        // function that returns a string. After a failed write the test goes on, and the open that
        // follows fails as well.
        EXPECT_TRUE(tsr::synth::writeCapture(capture, base, tsr::synth::SidecarFormat::Json, "")) << tsr_last_error();
        return base;
    }
    tsr::test::TempDir dir;
};

// The burst polarity measured at open recovers the encoder's colour-field sequence.
TEST_F(VideoSynth, NtscFieldPhasesOfRawCaptures) {
    // Two different starting phases show that the sequence is measured from the signal: a reader
    // that assumed a start at 1 would fail the second pass.
    for (const int first : {1, 3}) {
        for (const bool yc : {false, true}) {
            SCOPED_TRACE("first phase " + std::to_string(first) + (yc ? ", Y/C" : ", composite"));
            const tsr::synth::Capture capture =
                generate(tsr::synth::Standard::Ntsc, SampleEncoding::CVBS_U10_4FSC, yc, first);
            const std::string base = write(capture);
            tsr_video* raw = nullptr;
            const tsr_status status =
                yc ? tsr_video_open_yc((base + ".cvbs").c_str(), (base + "_chroma.cvbs").c_str(), nullptr, nullptr, &raw)
                   : tsr_video_open_composite((base + ".cvbs").c_str(), nullptr, nullptr, &raw);
            ASSERT_EQ(status, TSR_OK) << tsr_last_error();
            const VideoPtr video(raw);
            const std::vector<int32_t> truth = phases(capture.metadata);
            ASSERT_EQ(truth.size(), 4u);
            // Confirms that the generator honoured firstPhaseId. Without this, both passes could
            // compare the same sequence and still succeed.
            EXPECT_EQ(truth[0], first);
            EXPECT_EQ(phases(*video->primary.metadata), truth);
            // The chroma file of a Y/C pair has metadata of its own, which must agree with the
            // luma's.
            if (yc) {
                EXPECT_EQ(phases(*video->chroma.metadata), truth);
            }
        }
    }
}

// Every 4fsc encoding reads back as the canonical samples it was encoded from, to within the
// encoding's own step.
TEST_F(VideoSynth, RawCapturesReadBackInEveryEncoding) {
    struct Case {
        SampleEncoding encoding;
        int tolerance;
    };
    // The tolerance is in 16-bit units. A 10-bit code spans 65536 / 1024 = 64 of them, so rounding
    // to the nearest code is off by at most 32.
    for (const Case& c : {Case{SampleEncoding::CVBS_U10_4FSC, 32}, Case{SampleEncoding::CVBS_U16_4FSC, 0},
                          Case{SampleEncoding::CVBS_TPG21_4FSC, 0}, Case{SampleEncoding::CVBS_S16_4FSC, 1}}) {
        SCOPED_TRACE("encoding " + std::to_string(static_cast<int>(c.encoding)));
        const tsr::synth::Capture capture = generate(tsr::synth::Standard::Pal, c.encoding, true, 1);
        const std::string base = write(capture);
        tsr_video* raw = nullptr;
        ASSERT_EQ(tsr_video_open_yc((base + ".cvbs").c_str(), (base + "_chroma.cvbs").c_str(), nullptr, nullptr, &raw),
                  TSR_OK)
            << tsr_last_error();
        const VideoPtr video(raw);
        tsr_video_info info{};
        ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
        EXPECT_EQ(info.standard, TSR_STD_PAL);
        // The C interface numbers encodings one higher than the internal enum, so internal value 0
        // is reported as 1.
        EXPECT_EQ(info.encoding, static_cast<int32_t>(c.encoding) + 1);
        EXPECT_EQ(info.frame_count, 2);

        // Field 2 is read below, and in the generator's flat array it starts after one whole
        // field, hence the index field + i. Using the second field also exposes a wrong field
        // offset, which field 1 would hide.
        const size_t field = static_cast<size_t>(info.field_width) * info.field_height;
        const std::vector<uint16_t> luma = video->primary.source->getVideoField(2);
        const std::vector<uint16_t> chroma = video->chroma.source->getVideoField(2);
        // The generator centres chroma on 32768. With blanking at 16384 the offset is -16384, so a
        // sample of 32768 is expected back as 16384, and one of 10000 would fall to -6384 and is
        // clamped to 0.
        const int blankingOffset = info.blanking_16b - 32768;  // chroma is read back onto blanking
        int worstLuma = 0, worstChroma = 0;
        for (size_t i = 0; i < field; ++i) {
            worstLuma = std::max(worstLuma, std::abs(luma[i] - capture.samples[field + i]));
            const int expected = std::clamp(capture.chroma[field + i] + blankingOffset, 0, 65535);
            worstChroma = std::max(worstChroma, std::abs(chroma[i] - expected));
        }
        EXPECT_LE(worstLuma, c.tolerance);
        EXPECT_LE(worstChroma, c.tolerance);
    }
}

// Callers of the C interface read the same phases, field by field.
TEST_F(VideoSynth, FieldPhaseIdsThroughTheCInterface) {
    // Starting at phase 3 keeps IDs and field numbers apart: field 1 must report 3, so returning
    // the field number would fail at once.
    const tsr::synth::Capture capture = generate(tsr::synth::Standard::Ntsc, SampleEncoding::CVBS_U10_4FSC, false, 3);
    const std::string base = write(capture);
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_composite((base + ".cvbs").c_str(), nullptr, nullptr, &raw), TSR_OK) << tsr_last_error();
    const VideoPtr video(raw);
    const std::vector<int32_t> truth = phases(capture.metadata);
    for (int32_t field = 1; field <= 4; ++field) {
        int32_t id = 0;
        ASSERT_EQ(tsr_video_get_field_phase_id(video.get(), field, &id), TSR_OK) << tsr_last_error();
        EXPECT_EQ(id, truth[field - 1]) << "field " << field;
    }
    int32_t id = 0;
    // 0 and 5 lie just outside the two ends of the range. The error text is read straight after
    // the call, before another failure can replace it.
    for (const int32_t field : {0, 5}) {
        EXPECT_EQ(tsr_video_get_field_phase_id(video.get(), field, &id), TSR_E_OUT_OF_RANGE);
        EXPECT_EQ(std::string(tsr_last_error()),
                  "tsr_video_get_field_phase_id: field " + std::to_string(field) + " out of range [1, 4]");
    }
    EXPECT_EQ(tsr_video_get_field_phase_id(video.get(), 1, nullptr), TSR_E_INVALID_ARG);
    EXPECT_STREQ(tsr_last_error(), "tsr_video_get_field_phase_id: null argument");
    EXPECT_EQ(tsr_video_get_field_phase_id(nullptr, 1, &id), TSR_E_INVALID_ARG);
}

TEST_F(VideoSynth, TbcCaptureWithBothSidecars) {
    tsr::synth::Options options;
    options.standard = tsr::synth::Standard::PalM;
    options.frames = 2;
    const tsr::synth::Capture capture = tsr::synth::generate(options);
    const std::string base = (dir / "cap").string();
    ASSERT_TRUE(tsr::synth::writeCapture(capture, base, tsr::synth::SidecarFormat::Both, "")) << tsr_last_error();
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_composite((base + ".tbc").c_str(), nullptr, nullptr, &raw), TSR_OK) << tsr_last_error();
    const VideoPtr video(raw);
    tsr_video_info info{};
    ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
    const tsr::metadata::VideoParameters& expected = capture.metadata.getVideoParameters();
    EXPECT_EQ(info.standard, TSR_STD_PAL_M);
    EXPECT_EQ(info.field_width, expected.fieldWidth);
    // The metadata holds an exclusive end and the C interface an inclusive last sample, hence the
    // difference of one.
    EXPECT_EQ(info.active_video_last, expected.activeVideoEnd - 1);
    EXPECT_EQ(info.frame_count, 2);
    // Field 3 is the first field of the second frame. It occupies the samples from two field
    // lengths up to three, so this checks the step from one frame to the next.
    EXPECT_EQ(video->primary.source->getVideoField(3),
              std::vector<uint16_t>(capture.samples.begin() + 2 * expected.fieldWidth * expected.fieldHeight,
                                    capture.samples.begin() + 3 * expected.fieldWidth * expected.fieldHeight));
}

}  // namespace
