// The discriminator reads a carrier above the centre frequency as above it.
#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <vector>

#include "decoders/secam_band.h"

namespace {

// Each carrier is a phasor turning at the offset from the centre, so the reading must be centre
// plus offset: 4328125 - 78125 = 4250000 Hz and 4328125 + 78125 = 4406250 Hz.
TEST(SecamDiscriminator, MeasuresTheSignOfTheOffset) {
    const double fs = 17734475.0, centre = 4328125.0;
    const int32_t width = 64, height = 3;
    for (const double offset : {-350000.0, -78125.0, 78125.0, 506000.0}) {
        std::vector<std::complex<double>> z(static_cast<size_t>(width) * height);
        // n runs through all three rows, so the phase is continuous from one row's end to the next
        // row's start.
        for (size_t n = 0; n < z.size(); ++n)
            z[n] = std::polar(0.3, 2.0 * std::numbers::pi * offset * static_cast<double>(n) / fs + 0.7);
        std::vector<double> f(width), envelope(width);
        tsr::decoders::secam::discriminateRow(z.data(), width, height, 1, fs, centre, f.data(), envelope.data());
        for (double v : f) EXPECT_NEAR(v, centre + offset, 1.0) << "offset " << offset;
        for (double v : envelope) EXPECT_NEAR(v, 0.3, 1e-12);
    }
}

// A constant phase means no offset and would read as the centre frequency; at an amplitude of 1e-6
// the result must be exactly 0.
TEST(SecamDiscriminator, SilenceReadsZero) {
    std::vector<std::complex<double>> z(32, {1e-6, 0.0});
    std::vector<double> f(16), envelope(16);
    tsr::decoders::secam::discriminateRow(z.data(), 16, 2, 0, 17734475.0, 4328125.0, f.data(), envelope.data());
    for (double v : f) EXPECT_EQ(v, 0.0);
}

// 2048 is the first power of two that holds 1135 samples; the spare 913 halve to 456, rounded
// down.
TEST(SecamBand, WindowOfAFourFscField) {
    tsr::decoders::secam::SecamBand band(1135, 4, 17734475.0);
    EXPECT_EQ(band.fftSize(), 2048);
    EXPECT_EQ(band.padding(), 456);
}

}  // namespace
