// The generator's SECAM, measured on its own terms: carrier frequencies and amplitude from zero
// crossings and peaks of the chroma signal, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>

#include "signal_probe.h"

namespace {

using namespace tsr::test::synth;

constexpr double kSampleRate = 17734475.0;

Capture make(tsr::synth::SecamOptions secam, tsr::synth::Pattern pattern = tsr::synth::Pattern::Flat) {
    tsr::synth::Options options;
    options.standard = tsr::synth::Standard::Secam;
    options.frames = 1;
    options.pattern = pattern;
    options.yc = true;  // chroma alone, centred on 32768
    options.secam = secam;
    return tsr::synth::generate(options);
}

// The mean frequency over [first, last) from its first and last upward zero crossings.
double frequency(std::span<const uint16_t> line, int first, int last) {
    double start = -1.0, end = -1.0;
    int cycles = -1;
    for (int h = first; h + 1 < last; ++h) {
        const double a = line[h] - 32768.0, b = line[h + 1] - 32768.0;
        if (a < 0.0 && b >= 0.0) {
            end = h + a / (a - b);
            if (start < 0.0) start = end;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * kSampleRate / (end - start) : 0.0;
}

double peakToPeak(std::span<const uint16_t> line, int first, int last) {
    const auto [low, high] = std::minmax_element(line.begin() + first, line.begin() + last);
    return static_cast<double>(*high) - *low;
}

// |G(f)| of the bell, G = (1 + j 16 F) / (1 + j 1.26 F), F = f/4.286 MHz - 4.286 MHz/f.
double bell(double f) {
    const double F = f / 4286000.0 - 4286000.0 / f;
    return std::abs(std::complex<double>(1.0, 16.0 * F) / std::complex<double>(1.0, 1.26 * F));
}

TEST(SynthSecam, GreyLinesAlternateBetweenTheRestCarriers) {
    for (const bool drFirst : {false, true}) {
        SCOPED_TRACE(drFirst ? "Dr first" : "Db first");
        const Capture capture = make({drFirst, true, true, 0});
        const auto& p = capture.metadata.getVideoParameters();
        const double range = p.white16bIre - p.black16bIre;
        for (int r = 40; r < 44; ++r) {
            // Row r of the first field is global line r; Dr lines are odd, counted from Dr first.
            const bool dr = (r + (drFirst ? 1 : 0)) % 2 == 1;
            const double rest = dr ? 4406250.0 : 4250000.0;
            const auto line = row(capture, capture.chroma, 0, r);
            EXPECT_NEAR(frequency(line, 200, 1000), rest, 500.0) << "row " << r;
            // 15 cycles soon after the carrier's onset: a coarser reading, within what a decoder
            // tolerates before it re-centres.
            EXPECT_NEAR(frequency(line, 120, 182), rest, 10000.0) << "porch of row " << r;
            EXPECT_NEAR(peakToPeak(line, 200, 1000) / range, 0.23 * bell(rest), 0.005) << "row " << r;
        }
    }
}

TEST(SynthSecam, BottlesSwingAwayFromTheMidpoint) {
    const Capture capture = make({});
    // Lines 9 (Db) and 10 (Dr) of the first field, on the flat top of the identification signal.
    EXPECT_NEAR(frequency(row(capture, capture.chroma, 0, 8), 480, 1030), 4250000.0 - 350000.0, 2000.0);
    EXPECT_NEAR(frequency(row(capture, capture.chroma, 0, 9), 480, 1030), 4406250.0 + 350000.0, 2000.0);
    const Capture without = make({false, true, false, 0});
    EXPECT_EQ(peakToPeak(row(without, without.chroma, 0, 9), 0, 1135), 0.0);
}

TEST(SynthSecam, PorchCarrierCanBeLeftOff) {
    const Capture capture = make({false, false, true, 0});
    const auto line = row(capture, capture.chroma, 0, 40);
    EXPECT_LE(peakToPeak(line, 110, 170), 2.0);
    EXPECT_NEAR(frequency(line, 200, 1000), 4250000.0, 500.0);
}

// D'R = -1.902 (R' - Y'): a red picture lowers the D'R carrier and raises the D'B one.
TEST(SynthSecam, ColourDifferencesDeviateTheCarriers) {
    tsr::synth::Options options;
    options.standard = tsr::synth::Standard::Secam;
    options.frames = 1;
    options.pattern = tsr::synth::Pattern::Flat;
    options.flatColour = {0.6f, 0.3f, 0.3f};
    options.yc = true;
    const Capture capture = tsr::synth::generate(options);
    const double y = 0.299 * 0.6 + 0.587 * 0.3 + 0.114 * 0.3;
    const double db = 4250000.0 + 230000.0 * 1.505 * (0.3 - y);
    const double dr = 4406250.0 + 280000.0 * -1.902 * (0.6 - y);
    EXPECT_NEAR(frequency(row(capture, capture.chroma, 0, 40), 400, 900), db, 2000.0);
    EXPECT_NEAR(frequency(row(capture, capture.chroma, 0, 41), 400, 900), dr, 2000.0);
}

}  // namespace
