// The comb's vectorised row kernels against plain sample-by-sample forms of the same arithmetic:
// they must agree exactly, on spans of every length modulo the vector width and at odd offsets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "decoders/chroma_filters.h"
#include "decoders/comb_kernels.h"
#include "comb_reference.h"

namespace tsr {
namespace {

namespace kernels = decoders::comb::kernels;

// Half-open: end is the first sample not processed.
struct Span {
    int32_t start;
    int32_t end;
};

// Rows carry 8 samples of margin either side of the widest span, as the comb's planes do.
constexpr int32_t kRowLength = 800;
// Lengths of 1, 3, 5, 17, 79, 760 and 767, from less than a vector to nearly a whole row, with
// even and odd starts. The last ends at 790, which leaves 10 of the 800 samples free.
constexpr std::array<Span, 7> kSpans{{{16, 17}, {16, 19}, {17, 22}, {19, 36}, {21, 100}, {16, 776}, {23, 790}}};

// The generator is taken by reference, so each call continues its sequence and gives a new row.
// Distributions may yield other numbers with another standard library; that does no harm, as
// expected values are computed from the same rows.
std::vector<double> randomRow(std::mt19937& random, double low, double high) {
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> row(kRowLength);
    for (double& v : row) v = value(random);
    return row;
}

// Candidate indices 0 to 7, with runs so that whole vectors agree or differ.
std::vector<double> randomIndices(std::mt19937& random) {
    std::uniform_int_distribution<int> index(0, 7);
    std::vector<double> row(kRowLength);
    // Runs are three samples long; 800 is not a multiple of three, so the last run, from 798, is
    // cut to two.
    for (size_t h = 0; h < row.size(); h += 3) {
        const double k = index(random);
        for (size_t i = h; i < h + 3 && i < row.size(); ++i) row[i] = k;
    }
    return row;
}

TEST(CombKernels, ChromaLowPassFollowsTheCentredDefinition) {
    std::mt19937 random(7);
    const decoders::filter::FIRFilter lowPass{decoders::filter::c_colorlp_b};
    const std::vector<double> src = randomRow(random, -3000.0, 3000.0);
    // Covers empty input, lengths around the 8 samples the filter reaches to each side and around
    // its 17 taps, and long rows. The largest, 799, still leaves one element of dst to show a
    // write past the end.
    for (int32_t count : {0, 1, 7, 8, 9, 16, 17, 18, 31, 33, 47, 760, 799}) {
        std::vector<double> dst(kRowLength, -1.0);
        lowPass.apply(src.data(), dst.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            double expected = 0.0;
            for (int32_t k = 0; k < 17; ++k) {
                // Tap 8 is the centre, and samples outside the input count as zero. At i = 0 taps
                // 0 to 7 fall before the start, so the sum begins with tap 8 on src[0].
                const int32_t at = i + k - 8;
                if (at >= 0 && at < count) expected += decoders::filter::c_colorlp_b[k] * src[at];
            }
            // Exact comparison of floating-point sums, so the order of the additions, here
            // ascending taps, matters as well as the weights.
            ASSERT_EQ(dst[i], expected) << "count " << count << " sample " << i;
        }
        // The element after the output keeps its fill value.
        EXPECT_EQ(dst[count], -1.0) << "count " << count;
    }
}

// The mirrored filter adds the two samples of a weight first and sums in floats: every lane count
// gives the plain float sum of those pairs exactly, and the centred definition to rounding.
TEST(CombKernels, MirroredChromaLowPassFollowsTheCentredDefinition) {
    std::mt19937 random(11);
    const auto& taps = decoders::filter::c_colorlp_b;
    const decoders::filter::SymmetricFIRFilter lowPass{taps};
    const std::vector<double> row = randomRow(random, -3000.0, 3000.0);
    // Narrowed once, up front: filter and reference read the same floats, so this rounding cannot
    // tell them apart.
    const std::vector<float> src(row.begin(), row.end());
    for (int32_t count : {0, 1, 7, 9, 17, 31, 33, 39, 47, 759, 799}) {
        std::vector<double> dst(kRowLength, -1.0);
        lowPass.apply(src.data(), dst.data(), count);
        const auto at = [&](int32_t i) { return i >= 0 && i < count ? src[i] : 0.0F; };
        for (int32_t i = 0; i < count; ++i) {
            // The centre is handled as a pair of the sample with itself at half weight. Halving
            // and doubling are exact in binary, so nothing is lost: weight 0.2 on sample 100
            // becomes 0.1 times 200.
            float pairs = static_cast<float>(taps[8]) / 2 * (at(i) + at(i));
            double definition = 0.0;
            // Works outwards from the centre: k = 1 weighs samples i - 1 and i + 1 by taps[9]. One
            // weight serves both sides only because the taps are symmetric. The float sum is
            // compared exactly, so this order has to stay.
            for (int32_t k = 1; k <= 8; ++k) pairs += static_cast<float>(taps[8 + k]) * (at(i - k) + at(i + k));
            for (int32_t k = 0; k < 17; ++k) definition += taps[k] * at(i + k - 8);
            ASSERT_EQ(dst[i], pairs) << "count " << count << " sample " << i;
            // The definition uses all 17 taps in double, so only a tolerance can hold here.
            ASSERT_NEAR(dst[i], definition, 0.01) << "count " << count << " sample " << i;
        }
        EXPECT_EQ(dst[count], -1.0) << "count " << count;
    }
    // Taps that do not mirror must be refused, since half of them would be ignored.
    const double uneven[] = {1.0, 2.0, 3.0};
    EXPECT_THROW(decoders::filter::SymmetricFIRFilter{uneven}, std::invalid_argument);
    // Mirrored, but an even count has no centre tap.
    const double even[] = {1.0, 1.0};
    EXPECT_THROW(decoders::filter::SymmetricFIRFilter{even}, std::invalid_argument);
}

TEST(CombKernels, TwoDimensionalChromaFollowsTheDefinition) {
    std::mt19937 random(5);
    // The reference takes this product, 16110, while the kernel is given 358.0 itself, so the two
    // must change together.
    const double range = 45.0 * 358.0;
    for (const Span& s : kSpans) {
        SCOPED_TRACE(testing::Message() << "span " << s.start << ".." << s.end);
        // Neighbours close to the row, so that every branch of the weighting occurs.
        const std::vector<double> current = randomRow(random, -8000.0, 8000.0);
        std::vector<double> previous = current, next = current;
        std::uniform_real_distribution<double> offset(-12000.0, 12000.0);
        std::bernoulli_distribution zero(0.1);
        for (size_t h = 0; h < current.size(); ++h) {
            // The factor h % 3 / 2 is 0, 0.5 or 1, so apart from the zeros every third sample
            // equals the current row exactly. The next row is built around the negated current one
            // in steps of a quarter. About one neighbour in ten is zero, positive in one row and
            // negative in the other.
            previous[h] = zero(random) ? 0.0 : current[h] + offset(random) * (h % 3) / 2.0;
            next[h] = zero(random) ? -0.0 : -current[h] + offset(random) * (h % 5) / 4.0;
        }
        std::vector<double> chroma(kRowLength, 0.5);
        kernels::split2DRow(previous.data(), current.data(), next.data(), chroma.data(), s.start, s.end, 358.0);
        // Goes over the whole row, so a write outside the span shows as a lost 0.5.
        for (int32_t h = 0; h < kRowLength; ++h) {
            const bool inside = h >= s.start && h < s.end;
            const double expected =
                inside ? test::referenceChroma2D(previous.data(), current.data(), next.data(), h, range) : 0.5;
            ASSERT_EQ(chroma[h], expected) << h;
        }
    }
}

TEST(CombKernels, CandidateChoiceFollowsThePlainForm) {
    std::mt19937 random(11);
    for (const Span& s : kSpans) {
        SCOPED_TRACE(testing::Message() << "span " << s.start << ".." << s.end);
        std::vector<uint16_t> rawCand(kRowLength);
        for (uint16_t& v : rawCand) v = static_cast<uint16_t>(random() % 65536);
        const std::vector<double> lumaRef = randomRow(random, 0.0, 65535.0);
        const std::vector<double> chromaRef = randomRow(random, -4000.0, 4000.0);
        const std::vector<double> chromaCand = randomRow(random, -4000.0, 4000.0);
        std::vector<double> lumaDiff(kRowLength, 0.0), chromaSum(kRowLength, 0.0);
        // The terms reach one sample beyond the span at both ends, because the penalty at h adds
        // up h - 1 to h + 1. For span 16 to 17 they cover 15, 16 and 17, all of which the penalty
        // at 16 reads.
        kernels::candidateTermsRow(lumaRef.data(), chromaRef.data(), rawCand.data(), chromaCand.data(), s.start - 1,
                                   s.end + 1, lumaDiff.data(), chromaSum.data());
        for (int32_t x = s.start - 1; x < s.end + 1; ++x) {
            ASSERT_EQ(lumaDiff[x], std::fabs(lumaRef[x] - (static_cast<double>(rawCand[x]) - chromaCand[x])));
            ASSERT_EQ(chromaSum[x], std::fabs(chromaRef[x] + chromaCand[x]));
        }

        // Penalties near the best so far, so that both outcomes occur in every vector.
        const std::vector<double> start = randomRow(random, 0.0, 4.0);
        const std::vector<double> oldIndex = randomIndices(random);
        // The constant divisors of the penalty gathered into two factors: the mean of three luma
        // terms, and the 0.28 over the chroma weights' sum of 2, each over a scale of 350.
        const double yScale = 1.0 / 3.0 / 350.0, iqScale = 0.28 / 2.0 / 350.0, adjustment = -2.0;
        std::vector<double> bestPenalty = start, bestIndex = oldIndex;
        // 5.0 is the index stored where this candidate wins. Some samples already hold 5; there
        // only the penalty shows that it won.
        kernels::keepBetterCandidateRow(lumaDiff.data(), chromaSum.data(), yScale, iqScale, adjustment, 5.0,
                                        bestPenalty.data(), bestIndex.data(), s.start, s.end);
        for (int32_t h = 0; h < kRowLength; ++h) {
            // Outside the span nothing changes.
            const bool inside = h >= s.start && h < s.end;
            const double penalty =
                inside ? (lumaDiff[h - 1] + lumaDiff[h] + lumaDiff[h + 1]) * yScale +
                             (0.5 * chromaSum[h - 1] + chromaSum[h] + 0.5 * chromaSum[h + 1]) * iqScale + adjustment
                       : 0.0;
            // Strict, so an equal penalty keeps the candidate found earlier.
            const bool better = inside && penalty < start[h];
            ASSERT_EQ(bestPenalty[h], better ? penalty : start[h]) << h;
            ASSERT_EQ(bestIndex[h], better ? 5.0 : oldIndex[h]) << h;
        }
    }
}

TEST(CombKernels, ThreeDimensionalChromaFollowsThePlainForm) {
    std::mt19937 random(13);
    for (const Span& s : kSpans) {
        SCOPED_TRACE(testing::Message() << "span " << s.start << ".." << s.end);
        const std::vector<double> oneD = randomRow(random, -4000.0, 4000.0);
        const std::vector<double> twoD = randomRow(random, -4000.0, 4000.0);
        const std::vector<double> index = randomIndices(random);
        std::array<std::vector<double>, 4> candidates;
        for (auto& row : candidates) row = randomRow(random, -4000.0, 4000.0);
        const std::array<const double*, 4> rows{candidates[0].data(), candidates[1].data(), candidates[2].data(),
                                                candidates[3].data()};
        std::vector<double> threeD(kRowLength, 0.5);
        kernels::combine3DRow(oneD.data(), twoD.data(), index.data(), rows.data(), threeD.data(), s.start, s.end);
        for (int32_t h = 0; h < kRowLength; ++h) {
            double expected = 0.5;
            if (h >= s.start && h < s.end) {
                const auto k = static_cast<size_t>(index[h]);
                // Indices 0 to 3 take the 2-D result. From 4 on the chosen row is subtracted: its
                // chroma has opposite phase, so half the difference averages chroma and cancels
                // common luma. With 100 here and -80 there the result is 90. Row k - 4 belongs to
                // index k.
                expected = k < 4 ? twoD[h] : (oneD[h] - candidates[k - 4][h]) / 2.0;
            }
            ASSERT_EQ(threeD[h], expected) << h;
        }
    }
}

TEST(CombKernels, BurstLockedDemodulationFollowsThePlainForm) {
    std::mt19937 random(17);
    std::vector<double> carriesI(kRowLength), carriesQ(kRowLength);
    for (int32_t h = 0; h < kRowLength; ++h) {
        // Both carriers repeat every four samples and are never non-zero together, so each sample
        // feeds just one of them.
        carriesI[h] = std::array{0.0, -1.0, 0.0, 1.0}[h % 4];
        carriesQ[h] = std::array{1.0, 0.0, -1.0, 0.0}[h % 4];
    }
    // A unit vector, 0.36 + 0.64 = 1, so locking to the burst turns the colour without changing
    // its strength.
    const double bs = 0.6, bc = -0.8;
    for (const Span& s : kSpans) {
        SCOPED_TRACE(testing::Message() << "span " << s.start << ".." << s.end);
        std::vector<uint16_t> raw(kRowLength);
        for (uint16_t& v : raw) v = static_cast<uint16_t>(random() % 65536);
        const std::vector<double> chroma = randomRow(random, -4000.0, 4000.0);
        std::vector<double> y(kRowLength, 0.25);
        std::vector<float> u(kRowLength, 0.25F), v(kRowLength, 0.25F);
        kernels::demodulateLockedRow(raw.data(), chroma.data(), carriesI.data(), carriesQ.data(), bs, bc, y.data(),
                                     u.data(), v.data(), s.start, s.end);
        for (int32_t h = 0; h < kRowLength; ++h) {
            const bool inside = h >= s.start && h < s.end;
            ASSERT_EQ(y[h], inside ? raw[h] - chroma[h] : 0.25) << h;
            // Outside the span the fill stays; the first sample inside it gives zero, because
            // colour comes from the sample before and the span has none there.
            double expectedU = inside ? 0.0 : 0.25, expectedV = expectedU;
            if (inside && h > s.start) {
                // The colour differences of the sample before, in the burst's frame, turned by 33°.
                const double w = chroma[h - 1] * std::array{1.0, 0.0, -1.0, 0.0}[(h - 1) % 4];
                // Uses the same chroma sample as w but the carrier one step on, a quarter cycle
                // later. One of the two factors is therefore zero: at h = 1 only w can be
                // non-zero, at h = 2 only a.
                const double a = chroma[h - 1] * std::array{1.0, 0.0, -1.0, 0.0}[h % 4];
                const double b = 2.0 * w * bc - 2.0 * a * bs;
                const double wq = 2.0 * w * bs + 2.0 * a * bc;
                // The constants are the cosine and sine of 33°. With b = 100 and wq = 0 this gives
                // about 83.9 for u and 54.5 for v.
                expectedU = 0.838670567945424 * b + 0.5446390350150271 * wq;
                expectedV = 0.5446390350150271 * b - 0.838670567945424 * wq;
            }
            // The kernel turns by one combined rotation, into floats: half a float step at 8000.
            ASSERT_NEAR(u[h], expectedU, 1e-3) << h;
            ASSERT_NEAR(v[h], expectedV, 1e-3) << h;
        }
    }
}

}  // namespace
}  // namespace tsr
