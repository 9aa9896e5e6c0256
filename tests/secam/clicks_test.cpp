// FM clicks the generator adds are repaired at the default level and left alone at level 0.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "secam_fixture.h"

namespace {

using tsr::decoders::registry::OptionMaps;

// Samples this far inside the picture's edges, where the carrier starts and stops, are compared.
constexpr int32_t kEdge = 16;

// The energy of the difference between two decodes' chroma inside the picture.
double chromaErrorEnergy(const tsr::output::ComponentFrame& a, const tsr::output::ComponentFrame& b,
                         const tsr::metadata::VideoParameters& p) {
    double energy = 0.0;
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
        for (int32_t x = p.activeVideoStart + kEdge; x < p.activeVideoEnd - kEdge; ++x) {
            const double du = a.uRow(row)[x] - b.uRow(row)[x], dv = a.vRow(row)[x] - b.vRow(row)[x];
            energy += du * du + dv * dv;
        }
    }
    return energy;
}

// Rows holding a repaired run inside the picture; the carrier's own ends may show as runs at the
// line's ends.
std::set<int32_t> rowsRepairedInside(const tsr::output::ComponentFrame& frame, const tsr::metadata::VideoParameters& p) {
    std::set<int32_t> rows;
    for (const tsr::output::ClickSpan& span : frame.clickSpans)
        if (span.start >= p.activeVideoStart + kEdge && span.end <= p.activeVideoEnd - kEdge) rows.insert(span.row);
    return rows;
}

OptionMaps level(double value) {
    OptionMaps maps;
    maps.reals["chroma_click_nr_level"] = value;
    return maps;
}

// 20 clicks a field, nearly all on lines of their own. The repair replaces each spike; the
// click's slower wings outside the widened run stay. (On the clean bars the steepest edge,
// green to magenta, overshoots the default thresholds too and is smoothed like a click.)
TEST(SecamClicks, RemovedByDefaultAndKeptAtLevelZero) {
    const auto& clean = tsr::test::secamCapture(tsr::synth::Pattern::Bars, {}, 1);
    const auto& clicky = tsr::test::secamCapture(tsr::synth::Pattern::Bars, {false, true, true, 20}, 1);
    const auto& p = clean.metadata.getVideoParameters();
    const auto cleanKept = tsr::test::decodeSecam(clean, level(0.0));
    const auto clickyKept = tsr::test::decodeSecam(clicky, level(0.0));
    const auto cleanRepaired = tsr::test::decodeSecam(clean);
    const auto clickyRepaired = tsr::test::decodeSecam(clicky);
    for (const auto* frames : {&cleanKept, &clickyKept, &cleanRepaired, &clickyRepaired}) ASSERT_EQ(frames->size(), 1u);

    const double kept = chromaErrorEnergy(clickyKept[0], cleanKept[0], p);
    const double repaired = chromaErrorEnergy(clickyRepaired[0], cleanRepaired[0], p);
    EXPECT_LT(repaired, 0.5 * kept);
    EXPECT_GE(rowsRepairedInside(clickyRepaired[0], p).size(), 38u);
    EXPECT_TRUE(clickyRepaired[0].clickThresholds.valid);
    EXPECT_TRUE(clickyKept[0].clickSpans.empty());
    EXPECT_FALSE(clickyKept[0].clickThresholds.valid);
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

// Where a run lies decides its repair: a short run inside the row is bridged by a straight line;
// one at either end of the row, or too long, takes the line two above (zero on lines 0 and 1).
TEST(SecamClicks, RepairOfARunByWhereItLies) {
    constexpr int32_t width = 100, height = 4;
    struct Case {
        const char* name;
        int32_t line, first, end;  // the run [first, end) of spikes
        bool bridged;
    };
    const Case cases[] = {
        {"inside", 2, 40, 44, true},          {"starts at 3", 2, 3, 6, false},
        {"starts at 4", 2, 4, 7, true},       {"ends 3 before the end", 2, 90, 97, false},
        {"widened to 48", 2, 30, 72, true},   {"widened to 49", 2, 30, 73, false},
        {"line 1, at the start", 1, 2, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> deviations(static_cast<size_t>(width) * height);
        for (int32_t k = 0; k < height; ++k)
            for (int32_t x = 0; x < width; ++x) deviations[static_cast<size_t>(k) * width + x] = 0.1 * k + 0.001 * x;
        double* row = deviations.data() + static_cast<size_t>(c.line) * width;
        for (int32_t x = c.first; x < c.end; ++x) row[x] = 50.0;
        const std::vector<double> envelope(deviations.size(), 1.0);
        const std::vector<uint8_t> isDr{0, 1, 0, 1};
        std::vector<double> scratch;
        std::vector<tsr::output::ClickSpan> spans;
        tsr::decoders::secam::repairClicks(deviations, envelope, width, {0, height}, isDr, 0, width,
                                           {true, 6.0, 1.15}, 1, scratch, spans);
        const int32_t a = std::max(c.first, 3) - 3, b = std::min(c.end + 3, width);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].row, 2 * c.line + 1);
        EXPECT_EQ(spans[0].start, a);
        EXPECT_EQ(spans[0].end, b);
        for (int32_t x = a; x < b; ++x) {
            const double twoAbove = c.line >= 2 ? 0.1 * (c.line - 2) + 0.001 * x : 0.0;
            const double want = c.bridged ? 0.1 * c.line + 0.001 * x : twoAbove;
            EXPECT_NEAR(row[x], want, 1e-9) << x;
        }
    }
}

}  // namespace
