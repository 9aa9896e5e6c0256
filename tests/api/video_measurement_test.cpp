/*
 * Checks what opening a capture measures from its samples: the NTSC field phase taken from the
 * burst polarity, and the warning raised when the back-porch chroma contradicts the declared
 * standard. Helpers build synthetic fields that are flat at blanking except for the burst or tone
 * under test. The fixture writes them to a file and opens it with declared parameters and no
 * sidecar. The results are read back from the field metadata and from the captured log. A
 * LogCapture must therefore be created before the open, because the warnings are logged during
 * that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/video_handle.h"
#include "log_capture.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::VideoPtr;

constexpr int32_t kNtscWidth = 910;
constexpr int32_t kNtscHeight = 263;
// The factor 64 lifts a 10-bit level to the 16-bit sample scale, so 240 becomes 15360.
constexpr int32_t kNtscBlanking = 240 * 64;
constexpr int32_t kPalWidth = 1135;
constexpr int32_t kPalHeight = 313;
constexpr int32_t kPalBlanking = 256 * 64;
// Four times the 4433618.75 Hz PAL subcarrier, so one subcarrier cycle spans exactly four samples.
constexpr double kPalRate = 17734475.0;

// NTSC fields whose burst (blanking-start rows: samples 92..127) on field lines 31..42 gives each
// field the requested polarity; -1 leaves a field without burst. `offset` is the stored value
// of blanking (the chroma file of a Y/C pair stores it as 32768).
std::vector<uint16_t> ntscFields(const std::vector<int>& polarities, int32_t offset) {
    // Every sample starts at the blanking value, so a field skipped in the loop stays entirely
    // flat.
    std::vector<uint16_t> samples(static_cast<size_t>(kNtscWidth) * kNtscHeight * polarities.size(),
                                  static_cast<uint16_t>(offset));
    const int32_t amplitude = 4000;
    // One subcarrier cycle at four samples per cycle. Around a blanking of 15360 it yields 19360,
    // 15360, 11360, 15360, and around 32768 the peak is 36768, well inside 16 bits.
    const int32_t cycle[4] = {1, 0, -1, 0};
    for (size_t f = 0; f < polarities.size(); ++f) {
        if (polarities[f] < 0) continue;
        for (int32_t i = 0; i < 12; ++i) {
            // The burst inverts every line, and the measurement counts lines from field line 31.
            const int32_t sign = ((polarities[f] ^ (i & 1)) != 0) ? 1 : -1;
            uint16_t* row = &samples[(f * kNtscHeight + 30 + i) * kNtscWidth];
            // 92 is a multiple of 4, so each burst starts at the peak of the cycle and its 36
            // samples hold nine whole cycles.
            for (int32_t j = 92; j < 128; ++j) row[j] = static_cast<uint16_t>(offset + sign * amplitude * cycle[j % 4]);
        }
    }
    return samples;
}

tsr_video_params declared(int32_t standard, int32_t locked) {
    tsr_video_params params{};
    params.standard = standard;
    params.encoding = 2;
    params.signal_state = 1;
    params.subcarrier_locked = locked;
    return params;
}

std::vector<int32_t> fieldPhases(const tsr_video_source& source) {
    std::vector<int32_t> phases;
    // Field numbers start at 1, so the loop includes the count itself.
    for (int32_t n = 1; n <= source.metadata->getNumberOfFields(); ++n)
        phases.push_back(source.metadata->getField(n).fieldPhaseID);
    return phases;
}

class VideoMeasurement : public ::testing::Test {
protected:
    VideoPtr openComposite(const std::vector<uint16_t>& samples, const tsr_video_params& params) {
        tsr::test::writeSamples(dir / "cap.cvbs", samples);
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((dir / "cap.cvbs").c_str(), nullptr, &params, &video), TSR_OK)
            << tsr_last_error();
        return VideoPtr(video);
    }

    tsr::test::TempDir dir;
};

TEST_F(VideoMeasurement, NtscFieldPhasesFollowTheBurstPolarityOfFieldPairs) {
    tsr::test::LogCapture log;
    const VideoPtr video = openComposite(ntscFields({1, 0, 0, 0, 0, 1, 1, 1}, kNtscBlanking), declared(TSR_STD_NTSC, 1));
    ASSERT_TRUE(video);
    // Polarity 1 occurs in phases 1 and 4, polarity 0 in phases 2 and 3, so a single field is
    // ambiguous and the pair decides. The pairs (1,0), (0,0), (0,1) and (1,1) give 1-2, 2-3, 3-4
    // and 4-1.
    EXPECT_EQ(fieldPhases(video->primary), (std::vector<int32_t>{1, 2, 2, 3, 3, 4, 4, 1}));
    EXPECT_TRUE(log.find(TSR_LOG_WARN, "synthesizeMetadata").empty());
}

TEST_F(VideoMeasurement, UnmeasurableFieldPairsKeepAnUnknownPhase) {
    tsr::test::LogCapture log;
    const VideoPtr video = openComposite(ntscFields({1, 0, 0, -1}, kNtscBlanking), declared(TSR_STD_NTSC, 1));
    ASSERT_TRUE(video);
    // The third field does carry a burst, but its partner does not. The whole pair stays at -1,
    // and the warning counts 2 of 4 fields.
    EXPECT_EQ(fieldPhases(video->primary), (std::vector<int32_t>{1, 2, -1, -1}));
    EXPECT_EQ(log.find(TSR_LOG_WARN, "synthesizeMetadata"),
              std::vector<std::string>{"synthesizeMetadata: NTSC burst phase measurable on only 2 of 4 fields; "
                                       "unmeasured frames keep an unknown field phase and may decode with "
                                       "inverted chroma"});
}

TEST_F(VideoMeasurement, NoPhasesWithoutAnyBurstOrOutsideNtsc) {
    tsr::test::LogCapture log;
    VideoPtr video = openComposite(ntscFields({-1, -1}, kNtscBlanking), declared(TSR_STD_NTSC, 1));
    ASSERT_TRUE(video);
    EXPECT_EQ(fieldPhases(video->primary), (std::vector<int32_t>{-1, -1}));
    // PAL-M shares the lattice but not the four-field NTSC sequence.
    std::vector<uint16_t> palM(static_cast<size_t>(909) * kNtscHeight * 2, kNtscBlanking);
    video = openComposite(palM, declared(TSR_STD_PAL_M, 1));
    ASSERT_TRUE(video);
    EXPECT_EQ(fieldPhases(video->primary), (std::vector<int32_t>{-1, -1}));
    // Neither open may warn: with no measurable field at all, or with a standard that is not
    // measured, nothing is reported as partly missing.
    EXPECT_TRUE(log.find(TSR_LOG_WARN, "synthesizeMetadata").empty());
}

// The luma file of a Y/C pair carries no burst; its phases come from the chroma file.
TEST_F(VideoMeasurement, YcPairsMeasureOnTheChromaFile) {
    tsr::test::writeSamples(dir / "y.cvbs", ntscFields({-1, -1, -1, -1}, kNtscBlanking));
    tsr::test::writeSamples(dir / "c.cvbs", ntscFields({1, 1, 0, 1}, 32768));
    const tsr_video_params params = declared(TSR_STD_NTSC, 1);
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_yc((dir / "y.cvbs").c_str(), (dir / "c.cvbs").c_str(), nullptr, &params, &raw), TSR_OK)
        << tsr_last_error();
    const VideoPtr video(raw);
    // The chroma polarities (1,1) and (0,1) give 4-1 and 3-4, and the result is stored in the
    // metadata of both files.
    EXPECT_EQ(fieldPhases(video->primary), (std::vector<int32_t>{4, 1, 3, 4}));
    EXPECT_EQ(fieldPhases(video->chroma), (std::vector<int32_t>{4, 1, 3, 4}));

    // A luma field beyond the chroma file's last one makes no whole frame and stays unknown.
    tsr::test::writeSamples(dir / "y.cvbs", ntscFields({-1, -1, -1, -1, -1}, kNtscBlanking));
    ASSERT_EQ(tsr_video_open_yc((dir / "y.cvbs").c_str(), (dir / "c.cvbs").c_str(), nullptr, &params, &raw), TSR_OK)
        << tsr_last_error();
    const VideoPtr longer(raw);
    EXPECT_EQ(fieldPhases(longer->primary), (std::vector<int32_t>{4, 1, 3, 4, -1}));
}

// PAL fields whose back porch (sync-start rows: samples 98..137) on field lines 41..72 holds a
// tone of `even` Hz on even lines and `odd` Hz on odd lines.
std::vector<uint16_t> palPorchFields(double even, double odd) {
    std::vector<uint16_t> samples(static_cast<size_t>(kPalWidth) * kPalHeight * 2, kPalBlanking);
    for (size_t f = 0; f < 2; ++f)
        for (int32_t line = 40; line < 72; ++line)
            tsr::test::addTone(&samples[(f * kPalHeight + line) * kPalWidth], 98, 138, line % 2 ? odd : even, kPalRate,
                               8000.0);
    return samples;
}

TEST_F(VideoMeasurement, ChromaSignatureWarnings) {
    // The measured frequency stands in the middle of each message, so only the text before and
    // after it is compared.
    const std::string secamLike = "tsr_video_open_composite: back-porch chroma reference alternates by ";
    const std::string secamAdvice =
        " Hz line to line, the SECAM FM carrier-pair signature; if this capture is SECAM, re-declare it with "
        "tsr_video_params_t.standard = TSR_STD_SECAM";
    const std::string palLike = "tsr_video_open_composite: back-porch chroma reference is a constant ";
    const std::string palVerdict = " Hz burst, the PAL signature; the SECAM declaration looks wrong for this capture";
    struct Case {
        std::string what;
        int32_t standard;
        double even, odd;
        std::string prefix, suffix;  // empty: no warning expected
    };
    // The SECAM rows differ by 156250 Hz from line to line, while the PAL rows hold one frequency.
    // Each signal is opened under both declarations, and only the two mismatches may warn.
    for (const Case& c : {Case{"SECAM carriers declared PAL", TSR_STD_PAL, 4250000.0, 4406250.0, secamLike, secamAdvice},
                          Case{"PAL burst declared SECAM", TSR_STD_SECAM, 4433618.75, 4433618.75, palLike, palVerdict},
                          Case{"PAL burst declared PAL", TSR_STD_PAL, 4433618.75, 4433618.75, "", ""},
                          Case{"SECAM carriers declared SECAM", TSR_STD_SECAM, 4250000.0, 4406250.0, "", ""}}) {
        SCOPED_TRACE(c.what);
        tsr::test::LogCapture log;
        // The tones sit where sync-start rows have their back porch, so the capture is declared as
        // not subcarrier-locked.
        const VideoPtr video = openComposite(palPorchFields(c.even, c.odd), declared(c.standard, 0));
        ASSERT_TRUE(video);
        const std::vector<std::string> warnings = log.find(TSR_LOG_WARN, "back-porch");
        if (c.prefix.empty()) {
            // The streamed text is evaluated only when the expectation fails, so front() is never
            // called on an empty vector.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(warnings[0].rfind(c.prefix, 0), 0u) << warnings[0];
        EXPECT_TRUE(warnings[0].ends_with(c.suffix)) << warnings[0];
    }
}

}  // namespace
