/*
 * Checks simulated dropouts by generating the same capture with and without them and comparing the
 * two sample by sample. The runs listed in the metadata must lie inside the active picture, one to
 * a line, and must account for every sample that differs. A last test compares only the run lists,
 * to see what their placement depends on. The comparisons rest on generation being repeatable:
 * equal options with an equal seed must give equal noise.
 */
#include <gtest/gtest.h>

#include <set>

#include "signal_probe.h"

namespace {

using namespace tsr::test::synth;
using tsr::synth::Options;
using tsr::synth::Pattern;
using tsr::synth::Standard;

// Only the dropout count varies between a clean and a damaged capture; the fixed seed and noise
// level keep the rest comparable.
Options damaged(Standard standard, bool yc, int dropouts) {
    Options options;
    options.standard = standard;
    options.pattern = Pattern::Moving;
    options.frames = 1;
    options.yc = yc;
    options.noiseIre = 2.0;
    options.seed = 7;
    options.dropoutsPerField = dropouts;
    return options;
}

// Runs of fields: inside the run every sample may change, outside none does.
void expectDamageOnlyInRuns(const Capture& clean, const Capture& hit, const std::vector<uint16_t>& before,
                            const std::vector<uint16_t>& after) {
    const Geometry g = geometry(hit);
    for (int field = 0; field < hit.metadata.getNumberOfFields(); ++field) {
        // Metadata numbers fields from 1, while row() counts them from 0. Field lines in a run
        // also start at 1, and endx is the first sample after the run.
        const auto& runs = hit.metadata.getFieldDropOuts(field + 1);
        for (int r = 0; r < g.height; ++r) {
            const auto a = row(clean, before, field, r), b = row(hit, after, field, r);
            int changedInside = 0, inside = 0;
            for (int h = 0; h < g.width; ++h) {
                bool inRun = false;
                for (size_t i = 0; i < runs.size(); ++i)
                    inRun |= runs.fieldLine(i) == r + 1 && h >= runs.startx(i) && h < runs.endx(i);
                if (!inRun) {
                    ASSERT_EQ(a[h], b[h]) << "field " << field << " row " << r << " sample " << h;
                }
                inside += inRun;
                changedInside += inRun && a[h] != b[h];
            }
            // A damaged sample may happen to keep its old value, so nine tenths are enough: a
            // 16-sample run needs 14 changes. A row without runs compares 0 with 0 and passes.
            EXPECT_GE(changedInside, inside * 9 / 10);
        }
    }
}

TEST(SynthDropouts, RunsAreListedOnDistinctActiveLinesAndDamageExactlyTheirSamples) {
    for (Standard standard : {Standard::Pal, Standard::Ntsc}) {
        for (bool yc : {false, true}) {
            const Capture clean = tsr::synth::generate(damaged(standard, yc, 0));
            const Capture hit = tsr::synth::generate(damaged(standard, yc, 5));
            const auto& params = hit.metadata.getVideoParameters();
            for (int n = 1; n <= hit.metadata.getNumberOfFields(); ++n) {
                const auto& runs = hit.metadata.getFieldDropOuts(n);
                ASSERT_EQ(runs.size(), 5u);
                std::set<int> lines;
                for (size_t i = 0; i < runs.size(); ++i) {
                    lines.insert(runs.fieldLine(i));
                    const int frameRow = 2 * (runs.fieldLine(i) - 1) + (n % 2 == 0 ? 1 : 0);
                    EXPECT_GT(frameRow, params.firstActiveFrameLine);
                    EXPECT_LT(frameRow, params.lastActiveFrameLine);
                    EXPECT_GE(runs.startx(i), params.activeVideoStart);
                    EXPECT_LE(runs.endx(i), params.activeVideoEnd);
                    EXPECT_GE(runs.endx(i) - runs.startx(i), 16);
                }
                EXPECT_EQ(lines.size(), runs.size()) << "one run per line";
                EXPECT_TRUE(clean.metadata.getFieldDropOuts(n).empty());
            }
            expectDamageOnlyInRuns(clean, hit, clean.samples, hit.samples);
            // Luma and chroma are checked against the same runs, so a dropout has to damage both
            // channels.
            if (yc) expectDamageOnlyInRuns(clean, hit, clean.chroma, hit.chroma);
        }
    }
}

TEST(SynthDropouts, PlacementFollowsTheSeedAndNotTheNoise) {
    Options options = damaged(Standard::Pal, false, 3);
    const auto runsOf = [](const Options& o) { return tsr::synth::generate(o).metadata.getFieldDropOuts(2); };
    const auto reference = runsOf(options);
    // Noise stays off for the seed check below; as the runs are unchanged without it, a difference
    // there comes from the seed.
    options.noiseIre = 0.0;
    EXPECT_EQ(runsOf(options), reference);
    options.seed = 8;
    EXPECT_NE(runsOf(options), reference);
}

}  // namespace
