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

}  // namespace
