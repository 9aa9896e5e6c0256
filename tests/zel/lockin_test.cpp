#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <numbers>

#include "engine/colour.h"
#include "engine/lockin.h"
#include "engine/ntsc_geometry.h"
#include "engine/subcarrier.h"
#include "zel_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;
using zel::Complex;
using zel::FloatPlane;

constexpr double kPi = std::numbers::pi;

// Largest difference in degrees between the fitted and the generator's carrier phase over the
// field's lines with a picture, where the chroma must be right.
double worstPhaseError(Standard standard, const FloatPlane& field, int index) {
    const zel::FieldGeometry g = tsr::test::zelGeometry(tsr::test::zelCapture(standard, Pattern::Flat));
    std::vector<float> phase;
    if (g.system == zel::ColourSystem::Ntsc) {
        phase = zel::BurstLockinPhase(field, g);
    } else {
        phase = zel::BurstLockinPhasePal(field, g).phase;
    }
    double worst = 0.0;
    for (int row = g.firstActiveFieldLine; row < g.lastActiveFieldLine; ++row) {
        const double error = tsr::test::wrappedDegrees(phase[row] - tsr::test::truthPhase(standard, index, row));
        worst = std::max(worst, std::abs(error));
    }
    return worst;
}

struct LockCase {
    Standard standard;
    double noiseIre;
    double limitDegrees;
};

// NTSC sits 57 degrees off the sampling axes; PAL drifts 0.576 degrees a line against the
// samples; PAL-M is on them. What remains of the burst envelope's bias is measured at 0.10,
// 0.08 and 0.07 degrees; noise of 2 IRE against a 20 IRE burst moves single lines by up to
// 1.8 degrees.
constexpr LockCase kLockCases[] = {
    {Standard::Ntsc, 0.0, 0.15}, {Standard::Pal, 0.0, 0.15}, {Standard::PalM, 0.0, 0.15},
    {Standard::Ntsc, 2.0, 2.5}, {Standard::Pal, 2.0, 2.5}, {Standard::PalM, 2.0, 2.5},
};

TEST(ZelLockin, FittedPhaseMatchesTheGenerator) {
    for (const LockCase& c : kLockCases) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(c.standard, Pattern::Flat, c.noiseIre);
        for (int index = 0; index < 4; ++index) {
            const double worst = worstPhaseError(c.standard, tsr::test::zelField(capture, index), index);
            EXPECT_LT(worst, c.limitDegrees) << tsr::synth::standardName(c.standard) << " noise " << c.noiseIre
                                             << " field " << index;
        }
    }
}

// Every third line without a burst: the smooth fit bridges them.
TEST(ZelLockin, MissingBurstLinesAreBridged) {
    for (const Standard standard : {Standard::Ntsc, Standard::Pal, Standard::PalM}) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Flat);
        const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
        FloatPlane field = tsr::test::zelField(capture, 0);
        for (int32_t row = 0; row < field.height(); row += 3)
            for (int32_t x = g.colourBurstStart; x < g.colourBurstEnd; ++x) field.at(row, x) = 0.0f;
        EXPECT_LT(worstPhaseError(standard, field, 0), 0.15) << tsr::synth::standardName(standard);
    }
}

TEST(ZelLockin, FieldWithoutBurstGivesTheDefaults) {
    zel::FieldGeometry g;
    const FloatPlane blank(g.fieldHeight, g.fieldWidth);
    for (float phase : zel::BurstLockinPhase(blank, g)) ASSERT_EQ(phase, 0.0f);
    g.system = zel::ColourSystem::Pal;
    const zel::PalBurstLockin pal = zel::BurstLockinPhasePal(blank, g);
    for (size_t i = 0; i < pal.phase.size(); ++i) {
        ASSERT_FLOAT_EQ(pal.phase[i], static_cast<float>(i * 4.7224420768761775));
        ASSERT_EQ(pal.vSwitch[i], i % 2 == 0 ? 1 : -1);
    }
    EXPECT_EQ(zel::BurstAmplitudeIre(blank, g), 21.43f);
}

// An exact sinusoid of amplitude A advancing by the nominal step: |z| = A/2, the phase is
// arg z - 90 degrees, and the amplitude is A.
TEST(ZelLockin, ExactSinusoidIsMeasuredExactly) {
    zel::FieldGeometry g;  // NTSC, burst window 78..110 (32 samples)
    FloatPlane field(g.fieldHeight, g.fieldWidth);
    const float amplitude = 17.0f;
    for (int32_t line = 0; line < g.fieldHeight; ++line)
        for (int32_t x = g.colourBurstStart; x < g.colourBurstEnd; ++x)
            field.at(line, x) = amplitude * std::cos(kPi / 2 * x + 0.3 + kPi * line);
    std::vector<Complex> z;
    std::vector<float> magnitude;
    zel::BurstLockin(field, g, z, magnitude);
    const std::vector<float> phase = zel::BurstLockinPhase(field, g);
    for (int32_t line = 0; line < g.fieldHeight; ++line) {
        ASSERT_NEAR(magnitude[line], amplitude / 2, 1e-4);
        ASSERT_NEAR(tsr::test::wrappedDegrees(phase[line] - (std::arg(z[line]) - kPi / 2)), 0.0, 0.01);
    }
    EXPECT_NEAR(zel::BurstAmplitudeIre(field, g), amplitude, 1e-3);
}

TEST(ZelLockin, BurstAmplitudeAndAccGain) {
    // Half the burst's peak-to-peak: 20 IRE for NTSC and PAL-M, 150/7 for PAL.
    const std::pair<Standard, float> nominal[] = {
        {Standard::Ntsc, 20.0f}, {Standard::Pal, 150.0f / 7.0f}, {Standard::PalM, 20.0f}};
    for (const auto& [standard, expected] : nominal) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Flat);
        const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
        FloatPlane field = tsr::test::zelField(capture, 1);
        const float measured = zel::BurstAmplitudeIre(field, g);
        EXPECT_NEAR(measured, expected, 0.1f) << tsr::synth::standardName(standard);
        EXPECT_NEAR(zel::AccGain(measured, zel::NominalBurstIre(g.system)), 1.0f, 0.01f);
        // A weak burst (and chroma) is brought back up.
        for (size_t i = 0; i < field.size(); ++i) field.data()[i] *= 0.6f;
        EXPECT_NEAR(zel::AccGain(zel::BurstAmplitudeIre(field, g), zel::NominalBurstIre(g.system)), 1.0f / 0.6f, 0.02f);
    }
    EXPECT_EQ(zel::AccGain(10.0f), 2.0f);
    EXPECT_EQ(zel::AccGain(40.0f), 0.5f);
    EXPECT_EQ(zel::AccGain(0.2f, 21.43f), 2.0f);
    EXPECT_EQ(zel::AccGain(20.0f), 1.0f);
}

TEST(ZelLockin, TridiagSmoothEdgeCases) {
    EXPECT_TRUE(zel::TridiagSmooth({}, {}, 25.0f).empty());
    EXPECT_EQ(zel::TridiagSmooth({3.0f}, {1.0f}, 25.0f), std::vector<float>{3.0f});
    EXPECT_EQ(zel::TridiagSmooth({3.0f}, {0.0f}, 25.0f), std::vector<float>{0.0f});
    const std::vector<float> r = {1.0f, -2.0f, 5.0f, 0.5f, 4.0f};
    const std::vector<float> one = zel::TridiagSmooth(r, {0.0f, 0.0f, 2.0f, 0.0f, 0.0f}, 25.0f);
    for (float v : one) EXPECT_NEAR(v, 5.0f, 1e-4f);
    const std::vector<float> exact = zel::TridiagSmooth(r, {1.0f, 2.0f, 0.5f, 1.0f, 3.0f}, 0.0f);
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(exact[i], r[i], 1e-6f);
}

// The carrier synthesised from the bursts turns the generator's chroma of a flat colour into its
// colour differences. The generator's chroma is U sin + V cos of the carrier phase, so the
// baseband chroma C is V - jU: U = -Im C and V = Re C.
TEST(ZelCarrier, DemodulatesTheGeneratorsChromaToItsTruth) {
    const double r = 0.7, gr = 0.3, b = 0.2;  // the fixture's flat colour
    const double y = 0.299 * r + 0.587 * gr + 0.114 * b;
    for (const Standard standard : {Standard::Ntsc, Standard::Pal, Standard::PalM}) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Flat, 0.0, true);
        const tsr::metadata::VideoParameters& p = capture.metadata.getVideoParameters();
        const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
        // Colour differences in IRE: the generator scales them by white minus black.
        const double range = (p.white16bIre - p.black16bIre) / tsr::decoders::zel::ireScale(p);
        const double u = 0.49211104112248355 * (b - y) * range;
        const double v = 0.8772832199381787 * (r - y) * range;
        for (int index = 0; index < 2; ++index) {
            // The burst travels with the chroma signal.
            const FloatPlane chroma = tsr::test::zelField(capture, index, true);
            zel::ComplexPlane carrier;
            if (g.system == zel::ColourSystem::Ntsc) {
                carrier = zel::MakeCarrier(zel::BurstLockinPhase(chroma, g), g);
            } else {
                const zel::PalBurstLockin lock = zel::BurstLockinPhasePal(chroma, g);
                carrier = zel::MakeCarrierPal(lock.phase, lock.vSwitch, g);
            }
            // Over whole cycles in the middle of the picture the double-frequency term cancels.
            for (int32_t row = 60; row < 200; row += 7) {
                std::complex<double> sum;
                const int32_t first = 200, count = 400;
                for (int32_t i = first; i < first + count; ++i)
                    sum += 2.0 * std::complex<double>(chroma.at(row, g.activeVideoStart + i)) *
                           std::conj(std::complex<double>(carrier.at(row, i)));
                sum /= count;
                EXPECT_NEAR(-sum.imag(), u, 0.5) << tsr::synth::standardName(standard) << " row " << row;
                EXPECT_NEAR(sum.real(), v, 0.5) << tsr::synth::standardName(standard) << " row " << row;
            }
        }
    }
}

TEST(ZelNoise, EstimateMatchesAddedWhiteNoise) {
    for (const Standard standard : {Standard::Ntsc, Standard::Pal}) {
        for (const double sigma : {1.0, 3.0}) {
            const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Flat, sigma);
            const float estimate = zel::EstimateNoiseIre(tsr::test::zelField(capture, 0));
            EXPECT_NEAR(estimate, sigma, 0.1 * sigma) << tsr::synth::standardName(standard);
        }
    }
    EXPECT_EQ(zel::EstimateNoiseIre(FloatPlane(10, 8, 5.0f)), 0.0f);
}

TEST(ZelCarrier, DoesNotDependOnTheThreadCount) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Pal, Pattern::Flat);
    const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
    const zel::PalBurstLockin lock = zel::BurstLockinPhasePal(tsr::test::zelField(capture, 0), g);
    omp_set_num_threads(1);
    const zel::ComplexPlane one = zel::MakeCarrierPal(lock.phase, lock.vSwitch, g);
    omp_set_num_threads(2);
    const zel::ComplexPlane two = zel::MakeCarrierPal(lock.phase, lock.vSwitch, g);
    omp_set_num_threads(omp_get_num_procs());
    ASSERT_EQ(one.size(), two.size());
    EXPECT_TRUE(std::equal(one.data(), one.data() + one.size(), two.data()));
}

}  // namespace
