/*
 * Checks which of eight candidate samples the 3-D comb picks for each sample of a frame. The test
 * builds three split frame buffers, runs getBestCandidate on the middle one a row at a time, and
 * asks a scalar reference for the same choice at each active position. The reference scores every
 * candidate by how far its luma and chroma disagree, and the lowest score wins. Index and sample
 * must both match exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "decoders/comb.h"
#include "comb_buffers.h"
#include "param_names.h"

namespace tsr {
namespace {

using decoders::comb::Comb;
using Buffer = Comb::FrameBuffer;

// The 3-D candidate choice written sample by sample, straight from its definition, to check the
// row-at-a-time version against.
struct ReferenceChoice {
    // Position in the cands array of referenceBest, 0 to 7.
    int index;
    double sample;
};

double referencePenalty(const Buffer& ref, int row, int h, const Buffer& cand, int candRow, int c, double adjustment,
                        const Comb::Configuration& config) {
    // A candidate qualifies only when its subcarrier phase is opposite, two steps of the
    // four-sample cycle away. In the same row h - 2 and h + 2 pass; the same column of a row with
    // an equal phase flag is two off and fails.
    const int want = (2 + (ref.isPositivePhase(row) ? 2 : 0) + h) % 4;
    const int have = ((cand.isPositivePhase(candRow) ? 2 : 0) + c) % 4;
    // Refused candidates score 1000.0 without the adjustment. Returning here also keeps rows
    // outside the active area from being read.
    if (!ref.isActiveRow(candRow) || want != have) return 1000.0;
    const uint16_t* rawRef = ref.rawRow(row);
    const uint16_t* rawCand = cand.rawRow(candRow);
    const double* clp1Ref = ref.clpRow(1, row);
    const double* clp1Cand = cand.clpRow(1, candRow);
    double yPenalty = 0.0;
    for (int o = -1; o <= 1; ++o) {
        // Raw minus chroma leaves luma, compared over three samples.
        yPenalty += std::fabs((rawRef[h + o] - clp1Ref[h + o]) - (rawCand[c + o] - clp1Cand[c + o]));
    }
    yPenalty = yPenalty / 3.0 / ref.irescale();
    // Opposite phases cancel, so matching chroma sums to zero. The weights 0.5, 1 and 0.5 add up
    // to the 2.0 divided out: a sum of one irescale() at all three samples costs 0.28.
    const double iqPenalty = (0.5 * std::fabs(clp1Ref[h - 1] + clp1Cand[c - 1]) + std::fabs(clp1Ref[h] + clp1Cand[c]) +
                              0.5 * std::fabs(clp1Ref[h + 1] + clp1Cand[c + 1])) /
                             2.0 / ref.irescale() * 0.28;
    return yPenalty + iqPenalty + adjustment * config.chromaWeight;
}

ReferenceChoice referenceBest(const Buffer& ref, int row, int h, const Buffer& prev, const Buffer& next,
                              const Comb::Configuration& config) {
    const double a = config.adaptThreshold;
    // With equal flags the row above in this frame has the wrong phase, so that row comes from the
    // previous frame and the row below from this one; otherwise it is the other way round.
    const bool abovePrevious = ref.isPositivePhase(row) == ref.isPositivePhase(row - 1);
    struct Cand {
        const Buffer* buffer;
        int row;
        int c;
        double adjustment;
    };
    // The order defines the index. Negative adjustments favour later entries: at threshold 1 and
    // weight 1 the neighbouring frames start 6 ahead of the same row.
    const std::array<Cand, 8> cands{{{&ref, row, h - 2, 0.0},
                                     {&ref, row, h + 2, 0.0},
                                     {&ref, row - 2, h, -2 * a},
                                     {&ref, row + 2, h, -2 * a},
                                     {abovePrevious ? &prev : &ref, row - 1, h, -4 * a},
                                     {abovePrevious ? &ref : &next, row + 1, h, -4 * a},
                                     {&prev, row, h, -6 * a},
                                     {&next, row, h, -6 * a}}};
    // Without adaption nothing is scored and the previous frame's sample is taken.
    int best = 6;
    if (config.adaptive) {
        double bestPenalty = 0.0;
        for (int k = 0; k < 8; ++k) {
            const Cand& cand = cands[k];
            const double p = referencePenalty(ref, row, h, *cand.buffer, cand.row, cand.c, cand.adjustment, config);
            // Strictly less, so a tie keeps the earlier candidate.
            if (k == 0 || p < bestPenalty) {
                bestPenalty = p;
                best = k;
            }
        }
    }
    const Cand& chosen = cands[best];
    const double sample = ref.isActiveRow(chosen.row) ? chosen.buffer->clpRow(0, chosen.row)[chosen.c] : 0.0;
    return {best, sample};
}

struct CandidateCase {
    synth::Pattern pattern;
    bool adaptive;
    double threshold;
};

class CombCandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CombCandidateTest, RowKernelsChooseAsTheDefinition) {
    const CandidateCase& param = GetParam();
    const test::SynthNtsc clip(param.pattern, 3, {0.2f, 0.6f, 0.3f});
    Comb::Configuration config;
    config.dimensions = 3;
    config.adaptive = param.adaptive;
    config.adaptThreshold = param.threshold;
    // Frame 1 of three, so both neighbours exist.
    test::CombBuffers b(clip, config, 1);
    const metadata::VideoParameters& p = b.params;
    std::vector<int8_t> index(p.fieldWidth);
    std::vector<double> sample(p.fieldWidth);
    std::array<int, 8> wins{};
    int mismatches = 0;
    // The last line is inclusive, activeVideoEnd exclusive.
    for (int row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
        b.current().getBestCandidate(row, b.previous(), b.next(), index.data(), sample.data());
        for (int h = p.activeVideoStart; h < p.activeVideoEnd; ++h) {
            const ReferenceChoice expected = referenceBest(b.current(), row, h, b.previous(), b.next(), config);
            ++wins[index[h]];
            if (index[h] != expected.index || sample[h] != expected.sample) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Every case must exercise several candidates, or the comparison proves little.
    EXPECT_GE(std::count_if(wins.begin(), wins.end(), [](int n) { return n > 0; }), param.adaptive ? 4 : 1);
}

INSTANTIATE_TEST_SUITE_P(Patterns, CombCandidateTest,
                         ::testing::Values(CandidateCase{synth::Pattern::ZonePlate, true, 1.0},
                                           CandidateCase{synth::Pattern::Moving, true, 1.0},
                                           CandidateCase{synth::Pattern::Moving, true, 3.0},
                                           CandidateCase{synth::Pattern::Bars, false, 1.0}),
                         test::caseNames([](const CandidateCase& c) {
                             // The cast drops fractions; whole thresholds keep the two Moving
                             // cases apart.
                             return test::nameOf(c.pattern) + (c.adaptive ? " adaptive " : " fixed ") +
                                    std::to_string(static_cast<int>(c.threshold));
                         }));

}  // namespace
}  // namespace tsr
