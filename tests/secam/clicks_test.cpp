// FM clicks: those the generator adds are found and repaired at the default level and left alone
// at level 0; clean pictures, with their colour edges and the carrier's ends, show none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "secam_fixture.h"

namespace {

using tsr::decoders::registry::OptionMaps;
using tsr::synth::Pattern;

// Compared samples either side of a click: its wings and the de-emphasis tail.
constexpr int32_t kNear = 64;

OptionMaps level(double value) {
    OptionMaps maps;
    maps.reals["chroma_click_nr_level"] = value;
    return maps;
}

struct ClickPlace {
    int32_t row;     // frame row
    int32_t sample;  // centre of the samples the click changed
};

// Where the generator put the clicks of frame 1: the runs of samples that differ strongly between
// the capture with clicks and the same capture without.
std::vector<ClickPlace> clickPlaces(const tsr::synth::Capture& clicky, const tsr::synth::Capture& clean) {
    const auto& p = clean.metadata.getVideoParameters();
    const int32_t width = p.fieldWidth, height = p.fieldHeight;
    std::vector<ClickPlace> places;
    for (int32_t field = 0; field < 2; ++field) {
        const int32_t s = clean.metadata.getField(field + 1).isFirstField ? 0 : 1;
        for (int32_t k = 0; k < height; ++k) {
            const size_t at = (static_cast<size_t>(field) * height + k) * width;
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x <= width; ++x) {
                const bool differs = x < width && std::abs(clicky.samples[at + x] - clean.samples[at + x]) > 4000;
                if (differs && first >= 0 && x - last > kNear) {
                    places.push_back({2 * k + s, (first + last) / 2});
                    first = -1;
                }
                if (differs) {
                    if (first < 0) first = x;
                    last = x;
                } else if (x == width && first >= 0) {
                    places.push_back({2 * k + s, (first + last) / 2});
                }
            }
        }
    }
    return places;
}

// Root mean square of the chroma difference of two decodes on one row around a sample.
double chromaError(const tsr::output::ComponentFrame& a, const tsr::output::ComponentFrame& b, const ClickPlace& at) {
    double energy = 0.0;
    for (int32_t x = at.sample - kNear; x < at.sample + kNear; ++x) {
        const double du = a.uRow(at.row)[x] - b.uRow(at.row)[x], dv = a.vRow(at.row)[x] - b.vRow(at.row)[x];
        energy += du * du + dv * dv;
    }
    return std::sqrt(energy / (2 * kNear));
}

// The largest colour difference of the clean picture's row: the scale errors are judged against.
double chromaPeak(const tsr::output::ComponentFrame& frame, int32_t row) {
    double peak = 0.0;
    for (int32_t x = 0; x < frame.width; ++x)
        peak = std::max({peak, std::abs(frame.uRow(row)[x]), std::abs(frame.vRow(row)[x])});
    return peak;
}

TEST(SecamClicks, NoneOnCleanPictures) {
    for (const Pattern pattern : {Pattern::Bars, Pattern::Moving}) {
        SCOPED_TRACE(tsr::synth::patternName(pattern));
        const auto frames = tsr::test::decodeSecam(tsr::test::secamCapture(pattern, {}, 2), {}, 1, 2);
        ASSERT_EQ(frames.size(), 2u);
        for (const auto& frame : frames) {
            EXPECT_TRUE(frame.clickThresholds.valid);
            EXPECT_TRUE(frame.clickSpans.empty()) << frame.clickSpans.size() << " spans, the first on row "
                                                  << frame.clickSpans[0].row << " from "
                                                  << frame.clickSpans[0].start;
        }
    }
}

// 20 clicks a field. Each is covered by a repaired span, and what stays of it near the click is a
// few per cent of the picture's colour; at level 0 nothing is touched.
TEST(SecamClicks, EveryClickFoundAndRepaired) {
    for (const Pattern pattern : {Pattern::Bars, Pattern::Moving}) {
        SCOPED_TRACE(tsr::synth::patternName(pattern));
        const auto& clean = tsr::test::secamCapture(pattern, {}, 1);
        const auto& clicky = tsr::test::secamCapture(pattern, {false, true, true, 20}, 1);
        const auto cleanDecoded = tsr::test::decodeSecam(clean);
        const auto repaired = tsr::test::decodeSecam(clicky);
        const auto kept = tsr::test::decodeSecam(clicky, level(0.0));
        ASSERT_EQ(cleanDecoded.size(), 1u);
        ASSERT_EQ(repaired.size(), 1u);
        ASSERT_EQ(kept.size(), 1u);

        const std::vector<ClickPlace> places = clickPlaces(clicky, clean);
        EXPECT_GE(places.size(), 38u);
        double residual = 0.0, unrepaired = 0.0, picture = 0.0;
        for (const ClickPlace& place : places) {
            SCOPED_TRACE(testing::Message() << "click on row " << place.row << " at " << place.sample);
            const auto& spans = repaired[0].clickSpans;
            EXPECT_TRUE(std::any_of(spans.begin(), spans.end(), [&](const tsr::output::ClickSpan& span) {
                return span.row == place.row && span.start <= place.sample && place.sample < span.end;
            }));
            residual += std::pow(chromaError(repaired[0], cleanDecoded[0], place), 2);
            unrepaired += std::pow(chromaError(kept[0], cleanDecoded[0], place), 2);
            picture += std::pow(chromaPeak(cleanDecoded[0], place.row), 2);
        }
        EXPECT_LT(std::sqrt(residual / unrepaired), 0.2);
        EXPECT_LT(std::sqrt(residual / picture), 0.2);
        EXPECT_LE(repaired[0].clickSpans.size(), places.size());
        EXPECT_TRUE(kept[0].clickSpans.empty());
        EXPECT_FALSE(kept[0].clickThresholds.valid);
    }
}

// The automatic thresholds follow the level; configured ones are taken as they are.
TEST(SecamClicks, Thresholds) {
    using tsr::decoders::secam::clickThresholds;
    EXPECT_NEAR(clickThresholds({1.0, 0.0, 0.0}, 0.0).envelopeDipDb, 6.0, 1e-12);
    EXPECT_NEAR(clickThresholds({1.0, 0.0, 0.0}, 0.0).frequencyOvershoot, 1.15, 1e-12);
    EXPECT_NEAR(clickThresholds({0.25, 0.0, 0.0}, 50600.0).frequencyOvershoot, 0.1 + 2.2, 1e-12);
    EXPECT_NEAR(clickThresholds({0.5, 3.0, 2.0}, 50600.0).envelopeDipDb, 3.0, 1e-12);
    EXPECT_NEAR(clickThresholds({0.5, 3.0, 2.0}, 50600.0).frequencyOvershoot, 2.0, 1e-12);
}

// The band filter's response to an impulse at 4fsc has fallen under a tenth of its peak 15
// samples out, so a click's wings are repaired that far either side; twice as far at 8fsc.
TEST(SecamClicks, WideningCoversTheBandFiltersResponse) {
    EXPECT_EQ(tsr::decoders::secam::SecamBand(1135, 4, 17734475.0).impulseReach(), 15);
    EXPECT_NEAR(tsr::decoders::secam::SecamBand(2270, 4, 2 * 17734475.0).impulseReach(), 30, 1);
}

// A run is a click only with both marks and the carrier on both sides. Where it lies decides its
// repair: a short run inside the row is bridged by a straight line; one whose widened span reaches
// either end of the row, or that is too long, takes the line two above (zero on lines 0 and 1).
TEST(SecamClicks, RepairOfARunByWhatAndWhereItIs) {
    constexpr int32_t width = 100, height = 4;
    constexpr double kSpike = 50.0, kDip = 0.1;
    struct Case {
        const char* name;
        int32_t line, first, end;  // the run [first, end) of marked samples
        int32_t widening;
        double deviation, envelope;  // of the marked samples
        int32_t scanStart, scanEnd;
        bool repaired, bridged;
    };
    const Case cases[] = {
        {"inside", 2, 40, 44, 3, kSpike, kDip, 0, width, true, true},
        {"inside, widened further", 2, 40, 44, 15, kSpike, kDip, 0, width, true, true},
        {"starts at 3", 2, 3, 6, 3, kSpike, kDip, 0, width, true, false},
        {"starts at 4", 2, 4, 7, 3, kSpike, kDip, 0, width, true, true},
        {"starts at 15, widened by 15", 2, 15, 20, 15, kSpike, kDip, 0, width, true, false},
        {"ends 3 before the end", 2, 90, 97, 3, kSpike, kDip, 0, width, true, false},
        {"widened to 48", 2, 30, 72, 3, kSpike, kDip, 0, width, true, true},
        {"widened to 49", 2, 30, 73, 3, kSpike, kDip, 0, width, true, false},
        {"line 1, at the start", 1, 2, 5, 3, kSpike, kDip, 0, width, true, false},
        {"a spike without a dip", 2, 40, 44, 3, kSpike, 1.0, 0, width, false, false},
        {"a dip without a spike", 2, 40, 44, 3, 0.5, kDip, 0, width, false, false},
        {"reaches the scan's end", 2, 90, 100, 3, kSpike, kDip, 0, 95, false, false},
        {"begins at the scan's start", 2, 10, 20, 3, kSpike, kDip, 15, width, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> deviations(static_cast<size_t>(width) * height);
        for (int32_t k = 0; k < height; ++k)
            for (int32_t x = 0; x < width; ++x) deviations[static_cast<size_t>(k) * width + x] = 0.1 * k + 0.001 * x;
        std::vector<double> envelope(deviations.size(), 1.0);
        const size_t row = static_cast<size_t>(c.line) * width;
        for (int32_t x = c.first; x < c.end; ++x) {
            deviations[row + x] = c.deviation;
            envelope[row + x] = c.envelope;
        }
        const std::vector<double> before = deviations;
        const std::vector<uint8_t> isDr{0, 1, 0, 1};
        tsr::decoders::secam::ClickScratch scratch;
        std::vector<tsr::output::ClickSpan> spans;
        tsr::decoders::secam::repairClicks(deviations, envelope, width, {0, height}, isDr,
                                           {c.scanStart, c.scanEnd, c.widening}, {true, 6.0, 1.15}, 1, scratch,
                                           spans);
        if (!c.repaired) {
            EXPECT_TRUE(spans.empty());
            EXPECT_EQ(deviations, before);
            continue;
        }
        const int32_t a = std::max(c.first - c.widening, 0), b = std::min(c.end + c.widening, width);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].row, 2 * c.line + 1);
        EXPECT_EQ(spans[0].start, a);
        EXPECT_EQ(spans[0].end, b);
        for (int32_t x = a; x < b; ++x) {
            const double twoAbove = c.line >= 2 ? 0.1 * (c.line - 2) + 0.001 * x : 0.0;
            const double want = c.bridged ? 0.1 * c.line + 0.001 * x : twoAbove;
            EXPECT_NEAR(deviations[row + x], want, 1e-9) << x;
        }
    }
}

// A click on a colour edge that the line two above shares is bridged along that line's edge.
TEST(SecamClicks, BridgeFollowsAMatchingLineAbove) {
    constexpr int32_t width = 100, height = 4;
    std::vector<double> deviations(static_cast<size_t>(width) * height), envelope(deviations.size(), 1.0);
    for (size_t n = 0; n < deviations.size(); ++n) deviations[n] = n % width < 50 ? -1.0 : 1.0;
    const std::vector<double> edges = deviations;
    for (size_t n = 2 * width + 45; n < 2 * width + 55; ++n) {
        deviations[n] = 50.0;
        envelope[n] = 0.1;
    }
    tsr::decoders::secam::ClickScratch scratch;
    std::vector<tsr::output::ClickSpan> spans;
    tsr::decoders::secam::repairClicks(deviations, envelope, width, {0, height}, {0, 1, 0, 1}, {0, width, 5},
                                       {true, 6.0, 1.15}, 0, scratch, spans);
    ASSERT_EQ(spans.size(), 1u);
    for (size_t n = 0; n < deviations.size(); ++n) EXPECT_NEAR(deviations[n], edges[n], 1e-12) << n;
}

}  // namespace
