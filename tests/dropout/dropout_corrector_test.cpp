/*
 * Checks dropout repair on synthetic fields filled by the shared fixture. Most tests follow one
 * path: build a first and a second field, append runs to a field's dropOuts, call correctFrame,
 * then compare samples and statistics with values worked out here. correctFrame writes into the
 * fields it is given, so expected lines and copies have to be taken before the call. Two tests
 * leave that path and look at the run list alone, through setDropOutLocations and
 * populateDropoutsVector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "corrector_fixture.h"
#include "dropout/dropout_corrector.h"
#include "dropout/luma_filters.h"

namespace {

using tsr::decoders::SourceField;
using tsr::dropout::DropoutCorrectionStats;
using tsr::dropout::DropoutCorrector;
using tsr::dropout::ExtraSourceFrame;
using tsr::dropout::Filters;
using tsr::metadata::VideoSystem;
using tsr::test::lineSamples;
using tsr::test::makeField;
using tsr::test::correctorVideoParameters;
using DropOutLocation = DropoutCorrector::DropOutLocation;

// Field width the expectations rest on. It has to agree with the width the fixture gives its
// fields, because line offsets and clipping limits are worked out from it.
constexpr int32_t W = 64;

// PAL-M lands in the default branch and gets its own filter, although its replacement lines follow
// the PAL pattern in the cases below.
void filterLine(VideoSystem system, std::vector<uint16_t>& line) {
    switch (system) {
        case VideoSystem::PAL:
        case VideoSystem::SECAM: Filters::palLumaFirFilter(line); break;
        case VideoSystem::NTSC: Filters::ntscLumaFirFilter(line); break;
        default: Filters::palMLumaFirFilter(line); break;
    }
}

// What the run [startx, endx) of a line must hold once luma comes from one line and chroma from
// another: the low-passed luma line plus the chroma line minus its own low-passed copy.
std::vector<uint16_t> splitReplacement(VideoSystem system, const std::vector<uint16_t>& before,
                                       std::vector<uint16_t> luma, std::vector<uint16_t> chroma,
                                       int32_t startx, int32_t endx) {
    std::vector<uint16_t> out = before;
    // The filters work in place and the sum needs the chroma line both raw and low-passed, so the
    // low-pass runs on a copy.
    std::vector<uint16_t> chromaLow = chroma;
    filterLine(system, luma);
    filterLine(system, chromaLow);
    // When luma and chroma come from the same line, the two low-passed terms cancel and the run
    // becomes a plain copy of that line. Samples outside the run keep their old values, so
    // comparing the whole line also catches writes past either end.
    for (int32_t i = startx; i < endx; ++i)
        out[i] = static_cast<uint16_t>(luma[i] + chroma[i] - chromaLow[i]);
    return out;
}

// A source line relative to the damaged field: sameField selects that field or its partner, and
// line counts from 1 within the chosen field.
struct Pick {
    bool sameField;
    int32_t line;
};

struct ReplacementCase {
    const char* name;
    VideoSystem system;
    bool inFirstField;
    bool burst;
    bool intraField;
    Pick luma;
    Pick chroma;
    int32_t distance;
};

TEST(DropoutCorrector, PicksTheNearestLineOfTheRightPhase) {
    const ReplacementCase cases[] = {
        {"ntsc intra picture", VideoSystem::NTSC, true, false, true, {true, 49}, {true, 48}, 2},
        {"ntsc picture from other field", VideoSystem::NTSC, true, false, false, {false, 49},
         {false, 49}, 1},
        {"pal first-field picture", VideoSystem::PAL, true, false, false, {false, 49}, {false, 51}, 1},
        {"pal second-field picture", VideoSystem::PAL, false, false, false, {false, 50},
         {false, 49}, 1},
        {"pal-m uses pal phases, ntsc filter", VideoSystem::PAL_M, true, false, false, {false, 49},
         {false, 51}, 1},
        {"secam intra picture", VideoSystem::SECAM, true, false, true, {true, 49}, {true, 48}, 2},
        {"pal burst stays in its field", VideoSystem::PAL, true, true, false, {true, 46}, {true, 46}, 8},
        {"ntsc burst stays in its field", VideoSystem::NTSC, false, true, false, {true, 48},
         {true, 48}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto vp = correctorVideoParameters(c.system);
        SourceField first = makeField(vp, true);
        SourceField second = makeField(vp, false);
        // References, not copies: the run must be appended to the very field that is later passed
        // to correctFrame.
        SourceField& target = c.inFirstField ? first : second;
        SourceField& other = c.inFirstField ? second : first;
        const int32_t startx = c.burst ? 2 : 20;
        const int32_t endx = c.burst ? 8 : 40;
        target.field.dropOuts.append(startx, endx, 50);

        const auto line = [&](Pick pick) { return lineSamples(pick.sameField ? target : other, W, pick.line); };
        // Worked out before the correction, while the damaged line and its source lines still hold
        // their original samples.
        const auto expected =
            splitReplacement(c.system, lineSamples(target, W, 50), line(c.luma), line(c.chroma), startx, endx);

        DropoutCorrectionStats stats;
        DropoutCorrector(vp).correctFrame(first, second, false, c.intraField, &stats);
        EXPECT_EQ(lineSamples(target, W, 50), expected);
        EXPECT_EQ(stats.corrected, 1);
        EXPECT_EQ(stats.failed, 0);
        EXPECT_EQ(stats.totalDistance, c.distance);
    }
}

TEST(DropoutCorrector, SplitsRunsAtTheBurstAndTrimsThemAtTheActiveEnd) {
    // The fixture values are overridden so that the limits 100 and 300 below can be read straight
    // from these settings.
    auto vp = correctorVideoParameters(VideoSystem::PAL);
    vp.fieldWidth = 1135;
    vp.colourBurstEnd = 100;
    vp.activeVideoEnd = 300;
    // The run 10..400 crosses the burst end at 100, so it is cut in two. The burst piece keeps its
    // place in the list as 10..100, and the rest is appended behind the other runs, starting one
    // sample later at 101 and trimmed from 400 to 300. The run 350..360 starts beyond the active
    // video and keeps both its ends and its location of 2.
    const auto runs = DropoutCorrector(vp).setDropOutLocations({{7, 10, 400, 2}, {8, 350, 360, 2}});
    // Stops the test here on a wrong count, since the checks below index three entries.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ((std::vector{runs[0].startx, runs[0].endx, runs[0].location}), (std::vector{10, 100, 1}));
    EXPECT_EQ((std::vector{runs[1].startx, runs[1].endx, runs[1].location}), (std::vector{350, 360, 2}));
    EXPECT_EQ((std::vector{runs[2].fieldLine, runs[2].startx, runs[2].endx, runs[2].location}),
              (std::vector{7, 101, 300, 0}));
}

TEST(DropoutCorrector, ReadsRunsClippedToTheField) {
    struct Case {
        int32_t startx, endx, line;
        bool overCorrect;
        bool kept;
        int32_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {20, 30, 5, true, true, 0, 54},    {30, 35, 5, true, true, 6, 59},
        {10, 39, 5, true, true, 0, 63},    {10, 40, 5, true, true, 0, W},
        {-5, 10, 5, false, true, 0, 10},   {50, 100, 5, false, true, 50, W},
        {70, 90, 5, false, true, W, W},    {30, 20, 5, false, true, 30, 20},
        {10, 20, 0, false, false, 0, 0},   {10, 20, -1, false, false, 0, 0},
        {10, 20, 81, false, false, 0, 0},  {10, 20, 80, false, true, 10, 20},
        {INT32_MIN, INT32_MAX, 3, false, true, 0, W}, {INT32_MIN, INT32_MAX, 3, true, true, 0, W},
        {INT32_MAX, INT32_MIN, 3, true, true, W, 0},
    };
    const auto vp = correctorVideoParameters(VideoSystem::NTSC);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startx << ".." << c.endx << " line " << c.line);
        tsr::metadata::Field field;
        field.dropOuts.append(c.startx, c.endx, c.line);
        const auto runs = DropoutCorrector::populateDropoutsVector(field, vp, c.overCorrect);
        ASSERT_EQ(runs.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(runs[0].startx, c.wantStart);
        EXPECT_EQ(runs[0].endx, c.wantEnd);
        EXPECT_EQ(runs[0].location, DropoutCorrector::unknown);
    }
}

// Runs that change no sample are still counted: as failed outside the burst and the picture or
// without a clean line, as corrected otherwise.
TEST(DropoutCorrector, RunsThatChangeNothingAreCounted) {
    // corrected is the expected number of repaired runs; the remaining runs of the case must be
    // counted as failed.
    struct Case {
        const char* name;
        std::vector<DropOutLocation> runs;  // on the first field
        bool intraField;
        int32_t corrected;
    };
    std::vector<DropOutLocation> everyUsableLine;
    // The start moves between 20, 21 and 22, so neighbouring lines carry different runs that still
    // overlap from 22 to 30. With intraField set the other field cannot help, and all 75 runs have
    // to fail.
    for (int32_t line = 4; line <= 78; ++line) everyUsableLine.push_back({line, 20 + line % 3, 30});
    const Case cases[] = {
        {"past the active video", {{50, 61, 63}}, false, 0},
        {"past the end of the line", {{50, 70, 90}}, false, 0},
        {"no clean line in the field", everyUsableLine, true, 0},
        {"empty picture run", {{50, 30, 30}}, false, 1},
        {"reversed picture run", {{50, 40, 20}}, false, 1},
    };
    const auto vp = correctorVideoParameters(VideoSystem::NTSC);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceField first = makeField(vp, true);
        SourceField second = makeField(vp, false);
        // The argument order differs from the struct: DropOutLocation starts with the line, append
        // takes it last.
        for (const DropOutLocation& run : c.runs) first.field.dropOuts.append(run.startx, run.endx, run.fieldLine);
        const auto before = first.data;
        DropoutCorrectionStats stats;
        DropoutCorrector(vp).correctFrame(first, second, false, c.intraField, &stats);
        EXPECT_EQ(first.data, before);
        EXPECT_EQ(stats.corrected, c.corrected);
        EXPECT_EQ(stats.failed, static_cast<int32_t>(c.runs.size()) - c.corrected);
    }
}

TEST(DropoutCorrector, FieldOrderOfTheArgumentsDoesNotMatter) {
    const auto vp = correctorVideoParameters(VideoSystem::PAL);
    SourceField first = makeField(vp, true);
    SourceField second = makeField(vp, false);
    first.field.dropOuts.append(15, 45, 30);
    second.field.dropOuts.append(0, 50, 31);
    // Copied after the runs are appended, so both calls start from identical damage.
    SourceField firstCopy = first, secondCopy = second;
    DropoutCorrectionStats inOrder, swapped;
    DropoutCorrector(vp).correctFrame(first, second, false, false, &inOrder);
    // The swapped call must give the same samples, so a field's role has to come from the field
    // itself and not from its argument position.
    DropoutCorrector(vp).correctFrame(secondCopy, firstCopy, false, false, &swapped);
    EXPECT_EQ(first.data, firstCopy.data);
    EXPECT_EQ(second.data, secondCopy.data);
    EXPECT_EQ(inOrder.corrected, 3);  // the second field's run splits at the burst
    EXPECT_EQ(swapped.corrected, 3);
    EXPECT_EQ(inOrder.totalDistance, swapped.totalDistance);
}

TEST(DropoutCorrector, FrameWithoutDropoutsIsLeftAlone) {
    const auto vp = correctorVideoParameters(VideoSystem::NTSC);
    SourceField first = makeField(vp, true);
    SourceField second = makeField(vp, false);
    const auto before = first.data;
    // Non-zero starting values show that a frame without dropouts neither resets the statistics
    // nor adds to them.
    DropoutCorrectionStats stats{4, 5, 6};
    DropoutCorrector(vp).correctFrame(first, second, true, false, &stats);
    EXPECT_EQ(first.data, before);
    EXPECT_EQ(stats.corrected, 4);
    EXPECT_EQ(stats.failed, 5);
    EXPECT_EQ(stats.totalDistance, 6);
    first.field.dropOuts.append(20, 30, 40);
    // A null statistics pointer is accepted, and the repair still takes place.
    DropoutCorrector(vp).correctFrame(first, second, false, false, nullptr);
    EXPECT_NE(first.data, before);
}

// The source number goes into the generated samples, which lets a test tell from the repaired
// values which capture supplied them.
ExtraSourceFrame extraFrame(const tsr::metadata::VideoParameters& vp, int32_t source, double quality) {
    return {makeField(vp, true, source), makeField(vp, false, source), vp, quality};
}

TEST(DropoutCorrector, ExtraCapturesSupplyTheSameLine) {
    struct Case {
        const char* name;
        std::vector<double> qualities;
        int32_t damagedExtraLine;  // a dropout over the run in extra 1, 0 for none
        int32_t wantSource;
    };
    // Higher quality wins and a tie goes to the earlier extra. In the last case the better extra
    // has damage at 30..35, inside the 20..40 run, and this partial overlap is enough to pass it
    // over for source 2.
    const Case cases[] = {
        {"one clean extra", {20.0}, 0, 1},
        {"better of two extras", {20.0, 35.0}, 0, 2},
        {"first of two equal extras", {20.0, 20.0}, 0, 1},
        {"damaged extra skipped", {40.0, 20.0}, 50, 2},
    };
    const auto vp = correctorVideoParameters(VideoSystem::PAL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceField first = makeField(vp, true);
        SourceField second = makeField(vp, false);
        first.field.dropOuts.append(20, 40, 50);
        std::vector<ExtraSourceFrame> extras;
        for (size_t i = 0; i < c.qualities.size(); ++i)
            extras.push_back(extraFrame(vp, static_cast<int32_t>(i + 1), c.qualities[i]));
        if (c.damagedExtraLine) extras[0].firstField.field.dropOuts.append(30, 35, c.damagedExtraLine);

        auto expected = lineSamples(first, W, 50);
        // An extra capture supplies the same line of the same field, so its samples are copied
        // unfiltered and the distance is 0.
        for (int32_t x = 20; x < 40; ++x) expected[x] = tsr::test::sampleValue(c.wantSource, 0, 50, x);
        DropoutCorrectionStats stats;
        DropoutCorrector(vp).correctFrame(first, second, extras, false, false, &stats);
        EXPECT_EQ(lineSamples(first, W, 50), expected);
        EXPECT_EQ(stats.corrected, 1);
        EXPECT_EQ(stats.totalDistance, 0);
    }
}

TEST(DropoutCorrector, ExtraCapturesOfAnotherGeometryAreIgnored) {
    const auto vp = correctorVideoParameters(VideoSystem::PAL);
    auto wide = vp;
    wide.fieldWidth = W + 8;
    auto shortData = extraFrame(vp, 2, 50.0);
    // The damage to be repaired is in the first field, yet a truncated second field must rule out
    // the whole extra frame.
    shortData.secondField.data.resize(100);
    const std::vector<ExtraSourceFrame> extras{extraFrame(wide, 1, 50.0), shortData};

    SourceField first = makeField(vp, true);
    SourceField second = makeField(vp, false);
    first.field.dropOuts.append(20, 40, 50);
    // A second pair with the same damage is repaired without extras; equal samples then prove that
    // the extras had no influence.
    SourceField alone = first;
    SourceField aloneSecond = second;
    DropoutCorrectionStats stats;
    DropoutCorrector(vp).correctFrame(first, second, extras, false, false, &stats);
    DropoutCorrector(vp).correctFrame(alone, aloneSecond, false, false, nullptr);
    EXPECT_EQ(first.data, alone.data);
    // Distance 1 is the neighbouring line of the other field; a repair from an extra would have
    // left 0.
    EXPECT_EQ(stats.totalDistance, 1);
}

TEST(DropoutCorrector, ShortFieldSamplesAreNotTouched) {
    const auto vp = correctorVideoParameters(VideoSystem::NTSC);
    SourceField first = makeField(vp, true);
    SourceField second = makeField(vp, false);
    first.data.resize(W * 10);
    first.field.dropOuts.append(20, 40, 50);
    const auto before = first.data;
    DropoutCorrectionStats stats;
    DropoutCorrector(vp).correctFrame(first, second, false, false, &stats);
    EXPECT_EQ(first.data, before);
    // Such a run is left out of both counters, unlike the runs above that change nothing but are
    // still counted.
    EXPECT_EQ(stats.corrected + stats.failed, 0);
}

}  // namespace
