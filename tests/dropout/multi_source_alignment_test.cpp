/*
 * Checks how captures of the same disc are lined up by the picture numbers or time codes in their
 * VBI words. The helpers encode frame numbers into words, capture turns a list of them into
 * metadata with two fields per frame, and MultiSourceAlignment scans the sources when it is built.
 * Queries then convert between one-based frame positions and VBI numbers. Sources without usable
 * codes fall back to alignment by position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dropout/multi_source_alignment.h"
#include "log_capture.h"
#include "metadata/core.h"
#include "tessaro/tessaro.h"
#include "test_support.h"

namespace {

using tsr::dropout::MultiSourceAlignment;
using tsr::metadata::LdDecodeMetaData;
using VbiWords = std::array<int32_t, 3>;

// Puts each decimal digit into its own four bits, lowest digit first, so 1234 becomes 0x1234. Zero
// skips the loop and stays 0.
int32_t bcd(int32_t value) {
    int32_t out = 0;
    for (int32_t shift = 0; value > 0; value /= 10, shift += 4) out |= (value % 10) << shift;
    return out;
}

// The picture number goes into the second of the three words: picture 1234 gives 0xF01234.
VbiWords cavWords(int32_t picture) { return {0, static_cast<int32_t>(0xF00000) | bcd(picture), 0}; }

// A PAL CLV time code for frame number n (25 pictures a second).
VbiWords clvWords(int32_t n) {
    // The tens of seconds are stored with 10 added, so they take the hex digits A to F. Frame
    // 91570 is 1 h, 1 min, 2 s, picture 20, which gives the words 0x8AE220 and 0xF1DD01.
    const int32_t hours = n / 90000, minutes = n % 90000 / 1500, seconds = n % 1500 / 25, picture = n % 25;
    return {0x80E000 | (10 + seconds / 10) << 16 | (seconds % 10) << 8 | bcd(picture),
            0xF0DD00 | hours << 16 | bcd(minutes), 0};
}

LdDecodeMetaData capture(const std::vector<VbiWords>& frameWords) {
    LdDecodeMetaData metadata;
    tsr::metadata::VideoParameters vp;
    vp.system = tsr::metadata::VideoSystem::PAL;
    vp.fieldWidth = 8;
    vp.fieldHeight = 4;
    metadata.setVideoParameters(vp);
    for (const VbiWords& words : frameWords) {
        // The same object is appended twice per frame. The first field carries the words and the
        // second is cleared to zeros, so frame n consists of fields 2n - 1 and 2n and is numbered
        // by its first field.
        tsr::metadata::Field field;
        field.vbi.inUse = true;
        field.isFirstField = true;
        field.vbi.vbiData = words;
        metadata.appendField(field);
        field.isFirstField = false;
        field.vbi.vbiData = {0, 0, 0};
        metadata.appendField(field);
    }
    return metadata;
}

// Both ends are included: 1000 to 2000 makes 1001 frames.
std::vector<VbiWords> cavRun(int32_t first, int32_t last) {
    std::vector<VbiWords> words;
    for (int32_t n = first; n <= last; ++n) words.push_back(cavWords(n));
    return words;
}

// Every line logged while the alignment is built, as level and text.
std::vector<std::pair<int, std::string>> alignmentLog(std::vector<const LdDecodeMetaData*> sources) {
    // The capture has to exist before the alignment, because the lines of interest are logged by
    // the constructor.
    tsr::test::LogCapture log;
    const MultiSourceAlignment alignment(std::move(sources));
    std::vector<std::pair<int, std::string>> lines;
    for (const auto& line : log.lines()) lines.emplace_back(line.level, line.text);
    return lines;
}

TEST(MultiSourceAlignment, MatchesCavPictureNumbers) {
    const LdDecodeMetaData primary = capture(cavRun(1000, 2000));
    const LdDecodeMetaData other = capture(cavRun(1500, 3000));
    const MultiSourceAlignment alignment({&primary, &other});

    // Frame 600 of the primary carries 1000 + 599 = 1599, and the other capture starts at 1500, so
    // the match is its frame 1599 - 1500 + 1 = 100.
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(600, 1), 100);
    // Frame 400 is picture 1399, before the other capture begins; -1 reports no match.
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(400, 1), -1);
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(400, 0), 400);
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(1001, 1), 501);  // VBI 2000
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(600, 0), 1599);
    EXPECT_EQ(alignment.convertVbiFrameNumberToSequential(1599, 1), 100);
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(1599), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(2500), (std::vector<int32_t>{1}));
    EXPECT_TRUE(alignment.getAvailableSourcesForFrame(999).empty());
}

TEST(MultiSourceAlignment, LogsTheDiscTypeAndRangeOfEverySource) {
    const LdDecodeMetaData cav = capture(cavRun(1000, 2000));
    // Two time codes outvote one picture number, so the source counts as CLV and picture 5 must
    // not pull the logged range below 3000.
    const LdDecodeMetaData clv = capture({clvWords(3000), clvWords(3001), cavWords(5)});
    const LdDecodeMetaData plain = capture(std::vector<VbiWords>(3, VbiWords{0, 0, 0}));
    const std::string prefix = "MultiSourceAlignment::setMinAndMaxVbiFrames(): ";
    // Lines come source by source. The capture without codes ends with its debug message and gets
    // no disc type or range line.
    EXPECT_EQ(alignmentLog({&cav, &clv, &plain}),
              (std::vector<std::pair<int, std::string>>{
                  {TSR_LOG_DEBUG, prefix + "Got 1001 CAV picture codes and 0 CLV timecodes"},
                  {TSR_LOG_DEBUG, prefix + "Got 1001 valid CAV picture numbers - source disc type is CAV"},
                  {TSR_LOG_INFO, "Source #0 has a disc type of CAV (uses VBI frame numbers)"},
                  {TSR_LOG_INFO, "Source #0 has a VBI frame number range of 1000 to 2000"},
                  {TSR_LOG_DEBUG, prefix + "Got 1 CAV picture codes and 2 CLV timecodes"},
                  {TSR_LOG_DEBUG, prefix + "Got 2 valid CLV picture numbers - source disc type is CLV"},
                  {TSR_LOG_INFO, "Source #1 has a disc type of CLV (uses VBI time codes)"},
                  {TSR_LOG_INFO, "Source #1 has a VBI frame number range of 3000 to 3001"},
                  {TSR_LOG_DEBUG, prefix + "Got 0 CAV picture codes and 0 CLV timecodes"},
                  {TSR_LOG_DEBUG, prefix + "Source does not seem to contain valid CAV picture numbers or "
                                           "CLV time-codes - aligning positionally"},
              }));
}

TEST(MultiSourceAlignment, MatchesClvTimeCodes) {
    std::vector<VbiWords> primaryWords, otherWords;
    // Starting past one hour makes the hour, minute, second and picture parts of the time code all
    // take part in the result.
    for (int32_t n = 90000 + 1570; n < 90000 + 1600; ++n) primaryWords.push_back(clvWords(n));
    for (int32_t n = 90000 + 1580; n < 90000 + 1700; ++n) otherWords.push_back(clvWords(n));
    const LdDecodeMetaData primary = capture(primaryWords);
    const LdDecodeMetaData other = capture(otherWords);
    const MultiSourceAlignment alignment({&primary, &other});

    ASSERT_TRUE(alignment.hasVbi(0));
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(1, 0), 91570);
    // Primary frame 11 is 91570 + 10 = 91580, the first frame of the other capture; frame 10 falls
    // one short of it.
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(11, 1), 1);  // VBI 91580
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(10, 1), -1);
}

TEST(MultiSourceAlignment, TieBetweenCavAndClvMeansClv) {
    const LdDecodeMetaData mixed = capture({cavWords(7), clvWords(3000), cavWords(8), clvWords(3001)});
    const MultiSourceAlignment alignment({&mixed});
    ASSERT_TRUE(alignment.hasVbi(0));
    // Frame 1 itself holds a CAV number, but positions are counted from the lowest CLV number,
    // 3000, so 3001 belongs to frame 2.
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(1, 0), 3000);
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(3001), (std::vector<int32_t>{0}));
}

TEST(MultiSourceAlignment, CapturesWithoutVbiAlignByPosition) {
    const LdDecodeMetaData plain = capture(std::vector<VbiWords>(20, VbiWords{0, 0, 0}));
    const LdDecodeMetaData cav = capture(cavRun(500, 519));
    const MultiSourceAlignment alignment({&cav, &plain});
    EXPECT_TRUE(alignment.hasVbi(0));
    EXPECT_FALSE(alignment.hasVbi(1));
    // Index 2 lies past the two sources and answers false.
    EXPECT_FALSE(alignment.hasVbi(2));
    // One side without VBI is enough to switch the pair to matching by position, even though the
    // primary has picture numbers.
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(7, 1), 7);
    // Without VBI the converted number is the zero-based position, hence 6 for frame 7.
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(7, 1), 6);
}

TEST(MultiSourceAlignment, PaddingFramesAreNeverOffered) {
    LdDecodeMetaData primary = capture(cavRun(100, 109));
    LdDecodeMetaData other = capture(cavRun(100, 109));
    for (int32_t fieldNumber : {5, 6, 7}) {  // frame 3 all padding, frame 4 half
        auto field = other.getField(fieldNumber);
        field.pad = true;
        // The changed field has to be stored back under its number for the metadata to see the
        // padding.
        other.updateField(field, fieldNumber);
    }
    const MultiSourceAlignment alignment({&primary, &other});
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(102), (std::vector<int32_t>{0}));
    // Picture 103 is frame 4, which has padding in field 7 but not in field 8, so it is still
    // offered.
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(103), (std::vector<int32_t>{0, 1}));
}

TEST(MultiSourceAlignment, GapsInTheNumbersStayInsideTheCapture) {
    // Two frames numbered 10 and 50: the range reaches far past the second frame.
    const LdDecodeMetaData gappy = capture({cavWords(10), cavWords(50)});
    const MultiSourceAlignment alignment({&gappy});
    // Numbers turn into positions by arithmetic: 11 is one past the minimum of 10 and gives frame
    // 2, although that frame is labelled 50. 30 is inside the range but would be frame 21 of a
    // two-frame capture.
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(11), (std::vector<int32_t>{0}));
    EXPECT_TRUE(alignment.getAvailableSourcesForFrame(30).empty());
}

TEST(MultiSourceAlignment, RealPalLaserDiscCapture) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no captures folder";
    LdDecodeMetaData metadata;
    ASSERT_TRUE(metadata.read((tsr::test::capturesDir() / "pal_composite_ld.tbc.json").string()));
    // The capture is paired with itself, so a matched frame must come back unchanged.
    const MultiSourceAlignment alignment({&metadata, &metadata});
    ASSERT_TRUE(alignment.hasVbi(0));
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(1, 0), 204);
    EXPECT_EQ(alignment.convertSequentialFrameNumberToVbi(2, 0), 205);
    EXPECT_EQ(alignment.sourceFrameForPrimaryFrame(2, 1), 2);
    EXPECT_EQ(alignment.getAvailableSourcesForFrame(205), (std::vector<int32_t>{0, 1}));
}

}  // namespace
