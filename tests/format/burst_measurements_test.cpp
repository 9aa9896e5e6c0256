/*
 * Checks the burst measurements on rendered lines whose carrier frequency, phase and amplitude are
 * known. The render helpers build rows on one running carrier, and thin wrappers pass them to the
 * measurement functions with fixed geometry and levels. The porch signature separates a steady PAL
 * burst from alternating SECAM carriers, the polarity test takes a vote over the lines of an NTSC
 * field, and the phase test sums bursts before reducing them to a mean and a spread. Limits are
 * probed from both sides wherever a measurement may be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "format/burst_measurements.h"
#include "format/video_standards.h"
#include "synthetic_signal.h"

namespace {

using tsr::test::SyntheticLine;

constexpr double kPi = std::numbers::pi;
// Four samples per subcarrier cycle: 17734475 / 4 = 4433618.75, the frequency expected from the
// PAL burst below.
constexpr double kPalRate = 17734475.0;
constexpr int32_t kPalBlanking = 256 * 64;
constexpr int32_t kPalWhite = 844 * 64;

// Rows on one carrier running through all of them; `adjust` may change each row's line and phase.
std::vector<uint16_t> renderRows(int32_t rows, SyntheticLine line,
                                 const std::function<void(int32_t, SyntheticLine&, double&)>& adjust) {
    // The cast comes first so that the product is formed in size_t and not in 32-bit arithmetic.
    std::vector<uint16_t> samples(size_t(rows) * line.width);
    for (int32_t r = 0; r < rows; ++r) {
        // A fresh copy per row, so what adjust changes on one row does not leak into the next.
        SyntheticLine row = line;
        double phase = 0.0;
        adjust(r, row, phase);
        // The row's absolute start sample is passed along, which keeps the carrier continuous from
        // row to row; phase is an offset on top of it.
        tsr::test::renderLine(row, int64_t{r} * line.width, phase, samples.data() + size_t(r) * line.width);
    }
    return samples;
}

// PAL burst: the V component swings the burst between 135 and 225 degrees on alternate lines.
void palBurst(int32_t r, SyntheticLine&, double& phase) { phase = kPi + (r % 2 ? -kPi / 4 : kPi / 4); }

// SECAM back porch: the Db and Dr FM carriers at rest on alternate lines, with unrelated phases.
void secamCarriers(int32_t r, SyntheticLine& line, double& phase) {
    line.cyclesPerSample = (r % 2 ? 4406250.0 : 4250000.0) / kPalRate;
    phase = 1.7 * r;
}

// The default window of 109 to 149 is 40 samples long, the length that the frequency tolerances
// below assume.
tsr::format::PorchSignature porch(const std::vector<uint16_t>& samples, int32_t rows, int32_t start = 109,
                                  int32_t end = 149) {
    return tsr::format::measure625ChromaPorchSignature(samples, rows, 1135, start, end, kPalRate, kPalBlanking,
                                                       kPalWhite);
}

TEST(PorchSignature, PalBurstIsASteadyReference) {
    auto samples = renderRows(32, SyntheticLine{}, palBurst);
    const auto signature = porch(samples, 32);
    ASSERT_TRUE(signature.valid);
    // The lag-one estimate over a 40-sample window is biased by up to rate / (2 pi 40), about 70 kHz.
    EXPECT_NEAR(signature.meanFrequencyHz, 4433618.75, 80000.0);
    EXPECT_LT(signature.alternationHz, 5000.0);

    tsr::test::addNoise(samples, 300, 11);
    // Noise gets wider limits, yet the 50 kHz bound on alternation stays well under the 100 kHz
    // that SECAM must exceed.
    const auto noisy = porch(samples, 32);
    ASSERT_TRUE(noisy.valid);
    EXPECT_NEAR(noisy.meanFrequencyHz, 4433618.75, 100000.0);
    EXPECT_LT(noisy.alternationHz, 50000.0);
}

TEST(PorchSignature, SecamCarriersAlternate) {
    const auto samples = renderRows(32, SyntheticLine{}, secamCarriers);
    const auto signature = porch(samples, 32);
    ASSERT_TRUE(signature.valid);
    EXPECT_NEAR(signature.meanFrequencyHz, (4250000.0 + 4406250.0) / 2, 40000.0);
    // The carriers are 4406250 - 4250000 = 156250 Hz apart; the bounds leave room on both sides
    // for the bias of the short window.
    EXPECT_GT(signature.alternationHz, 100000.0);
    EXPECT_LT(signature.alternationHz, 220000.0);
}

TEST(PorchSignature, InvalidWithoutEnoughCarrierRows) {
    const auto burst = renderRows(32, SyntheticLine{}, palBurst);
    // The smallest accepted input is 24 rows with a 16-sample window; one less of either makes the
    // result invalid.
    EXPECT_TRUE(porch(burst, 24).valid);
    EXPECT_FALSE(porch(burst, 23).valid);
    EXPECT_FALSE(porch(burst, 32, 109, 124).valid);  // 15-sample window
    EXPECT_TRUE(porch(burst, 32, 109, 125).valid);
    // A window past the 1135-sample row, an empty buffer and a row count of zero must be refused
    // instead of read.
    EXPECT_FALSE(porch(burst, 32, 1200, 1300).valid);
    EXPECT_FALSE(porch({}, 32).valid);
    EXPECT_FALSE(porch(burst, 0).valid);

    // Bursts under 1% of the white level's height do not count; 2% do.
    for (double amplitude : {0.0, 500.0, 1000.0}) {
        SyntheticLine quiet;
        quiet.burstAmplitude = amplitude;
        EXPECT_EQ(porch(renderRows(32, quiet, palBurst), 32).valid, amplitude == 1000.0) << amplitude;
    }
    // Both line parities must carry a burst.
    const auto evenOnly = renderRows(48, SyntheticLine{}, [](int32_t r, SyntheticLine& line, double& phase) {
        palBurst(r, line, phase);
        if (r % 2) line.burstAmplitude = 0.0;
    });
    EXPECT_FALSE(porch(evenOnly, 48).valid);
}

// Carrier phase at which every line votes 0 with the widest margin; adding pi makes them vote 1.
constexpr double kPolarityZero = 147.0 * kPi / 180.0;

// Wraps the measurement with NTSC geometry. firstLine is the line number given to the first row of
// samples, and its parity takes part in the result.
tsr::format::BurstPolarity polarity(const std::vector<uint16_t>& samples, int32_t firstLine = 30, int32_t lines = 12,
                                    int32_t start = 92, int32_t end = 128) {
    return tsr::format::measureNtscFieldBurstPolarity(samples, firstLine, lines, 910, start, end, 240 * 64, 800 * 64);
}

std::vector<uint16_t> ntscField(double amplitude, const std::function<double(int32_t)>& phaseOfLine) {
    return renderRows(12, tsr::test::ntscSyntheticLine(amplitude),
                      [&](int32_t r, SyntheticLine&, double& phase) { phase = phaseOfLine(r); });
}

TEST(BurstPolarity, PhaseSetsThePolarity) {
    struct Case {
        double phase;
        int32_t firstLine;
        int32_t expected;
    };
    for (const Case& c : {Case{kPolarityZero, 30, 0}, Case{kPolarityZero + kPi, 30, 1}, Case{kPolarityZero, 31, 1},
                          Case{kPolarityZero + kPi, 29, 0}, Case{kPolarityZero + 0.8, 30, 0}}) {
        const auto result = polarity(ntscField(7168.0, [&](int32_t) { return c.phase; }), c.firstLine);
        EXPECT_TRUE(result.measurable) << c.phase;
        EXPECT_EQ(result.polarity, c.expected) << c.phase << " from line " << c.firstLine;
        EXPECT_DOUBLE_EQ(result.threshold, 1792.0);
    }
    auto noisy = ntscField(7168.0, [](int32_t) { return kPolarityZero + kPi; });
    tsr::test::addNoise(noisy, 3000, 5);
    const auto result = polarity(noisy);
    EXPECT_TRUE(result.measurable);
    EXPECT_EQ(result.polarity, 1);
}

TEST(BurstPolarity, NeedsThreeQuartersOfFourOrMoreClearLines) {
    const auto flipAfter = [](int32_t agreeing) {
        // agreeing is captured by value because the returned lambda outlives the call that made
        // it.
        return [agreeing](int32_t r) { return kPolarityZero + (r < agreeing ? 0.0 : kPi); };
    };
    // Nine of twelve votes are exactly three quarters and pass; eight do not. With three agreeing
    // lines the other nine win, and the result is measurable with polarity 1.
    EXPECT_TRUE(polarity(ntscField(7168.0, flipAfter(9))).measurable);
    EXPECT_EQ(polarity(ntscField(7168.0, flipAfter(9))).polarity, 0);
    EXPECT_FALSE(polarity(ntscField(7168.0, flipAfter(8))).measurable);
    EXPECT_FALSE(polarity(ntscField(7168.0, flipAfter(6))).measurable);
    EXPECT_TRUE(polarity(ntscField(7168.0, flipAfter(3))).measurable);
    EXPECT_EQ(polarity(ntscField(7168.0, flipAfter(3))).polarity, 1);

    // A burst that does not invert from line to line is no NTSC burst: the votes split.
    const auto unlocked =
        renderRows(12, tsr::test::ntscSyntheticLine(7168.0),
                   [](int32_t r, SyntheticLine&, double& phase) { phase = kPolarityZero + (r % 2 ? kPi : 0.0); });
    EXPECT_FALSE(polarity(unlocked).measurable);

    const auto field = ntscField(7168.0, [](int32_t) { return kPolarityZero; });
    // Even unanimous votes are refused below four lines.
    EXPECT_FALSE(polarity(field, 30, 3).measurable);
    EXPECT_TRUE(polarity(field, 30, 4).measurable);
}

TEST(BurstPolarity, WeakOrMissingBurstIsNotMeasurable) {
    // Amplitudes of 800 and 1000 bracket the weakest burst that still counts.
    EXPECT_FALSE(polarity(ntscField(800.0, [](int32_t) { return kPolarityZero; })).measurable);
    EXPECT_TRUE(polarity(ntscField(1000.0, [](int32_t) { return kPolarityZero; })).measurable);
    const auto field = ntscField(7168.0, [](int32_t) { return kPolarityZero; });
    // Three samples cannot cover the four sampling phases of a cycle; the four samples from 96 to
    // 100 can.
    EXPECT_FALSE(polarity(field, 30, 12, 92, 95).measurable);  // a lattice phase has no sample
    EXPECT_TRUE(polarity(field, 30, 12, 96, 100).measurable);
    EXPECT_FALSE(polarity(field, 30, 12, 1000, 1100).measurable);
    EXPECT_FALSE(polarity({}, 30, 12).measurable);
    EXPECT_FALSE(polarity(field, 30, 0).measurable);
    // 15360 is 240 * 64, the lower level passed to the measurement, so this field is flat and has
    // no burst.
    EXPECT_FALSE(polarity(std::vector<uint16_t>(field.size(), 15360)).measurable);
}

}  // namespace

// Starts from empty sums on each call, so the result describes one field. lines reports how many
// bursts were strong enough to be added. The window from 96 to 128 spans eight whole cycles, four
// samples each.
tsr::format::BurstPhaseError burstPhase(const std::vector<uint16_t>& samples, int64_t& lines) {
    tsr::format::BurstPhaseSums sums;
    tsr::format::addNtscBurstPhases(samples, 12, 910, 96, 128, 240 * 64, 800 * 64, sums);
    lines = sums.lines;
    return tsr::format::burstPhaseError(sums);
}

TEST(BurstPhase, DeviationFromTheLockedPhaseWhateverTheLineInversion) {
    int64_t lines = 0;
    for (const double degrees : {0.0, 9.0, -40.0, 80.0}) {
        const double offset = degrees * kPi / 180.0;
        // Odd lines get an extra half turn, yet the mean must equal the offset alone, sign
        // included, and the spread must stay near zero.
        const auto field = ntscField(7168.0, [&](int32_t r) { return kPolarityZero + offset + (r % 2 ? kPi : 0.0); });
        const tsr::format::BurstPhaseError error = burstPhase(field, lines);
        EXPECT_EQ(lines, 12);
        EXPECT_NEAR(error.meanDegrees, degrees, 0.05) << degrees;
        EXPECT_NEAR(error.spreadDegrees, 0.0, 0.05) << degrees;
    }
}

TEST(BurstPhase, SpreadIsTheLineToLineWander) {
    const auto field = ntscField(7168.0, [](int32_t r) { return kPolarityZero + (r % 2 ? 0.2 : -0.2); });
    int64_t lines = 0;
    const tsr::format::BurstPhaseError error = burstPhase(field, lines);
    EXPECT_NEAR(error.meanDegrees, 0.0, 0.05);
    // The circular deviation of a +-0.2 radian wander: a little over 0.2 radians.
    EXPECT_NEAR(error.spreadDegrees, 0.2 * 180.0 / kPi, 0.3);

    // Bursts this weak are not added. With zero lines the error must be plain zeros, not the
    // result of a division by the count.
    const auto weak = ntscField(500.0, [](int32_t) { return kPolarityZero; });
    const tsr::format::BurstPhaseError none = burstPhase(weak, lines);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(none.meanDegrees, 0.0);
    EXPECT_EQ(none.spreadDegrees, 0.0);
}
