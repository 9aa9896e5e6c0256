#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "signal_probe.h"
#include "param_names.h"

namespace {

using namespace tsr::test::synth;
using tsr::synth::Options;
using tsr::synth::Pattern;
using tsr::synth::Standard;

// Power spectrum summed over the rows of a field: samples [first, last) of each row, mean
// removed, Hann-windowed. Bin k is at k x sampleRate / (last - first).
std::vector<double> powerSpectrum(const Capture& capture, const std::vector<uint16_t>& samples, int first,
                                  int last) {
    const int n = last - first;
    std::vector<double> in(n), power(n / 2 + 1, 0.0);
    std::vector<std::complex<double>> out(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    for (int r = 30; r < 250; ++r) {
        const auto line = row(capture, samples, 0, r);
        const double dc = mean(line, first, last);
        for (int i = 0; i < n; ++i) in[i] = (line[first + i] - dc) * (0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / n));
        fftw_execute(plan);
        for (size_t k = 0; k < out.size(); ++k) power[k] += std::norm(out[k]);
    }
    fftw_destroy_plan(plan);
    return power;
}

// Share of the power in the bins whose frequency satisfies `select`, in dB.
double shareDb(const std::vector<double>& power, double binHz, const std::function<bool(double)>& select) {
    double inside = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        total += power[k];
        if (select(k * binHz)) inside += power[k];
    }
    return 10.0 * std::log10(inside / total + 1e-30);
}

struct BandCase {
    Standard standard;
    double lumaTopHz;    // the luma channel's upper edge
    double lumaStopHz;   // nothing of luma beyond
    double chromaHalfHz; // chroma sidebands stay within the subcarrier +- this
};

const BandCase kBands[] = {
    {Standard::Pal, 5.0e6, 5.8e6, 2.3e6},
    {Standard::Ntsc, 4.2e6, 5.0e6, 2.3e6},
    {Standard::PalM, 4.2e6, 5.0e6, 2.3e6},
};

class SynthBands : public ::testing::TestWithParam<BandCase> {};

Capture makeYc(Standard standard, Pattern pattern) {
    Options options;
    options.standard = standard;
    options.pattern = pattern;
    options.frames = 1;
    options.yc = true;
    return tsr::synth::generate(options);
}

// A zone plate sweeps luma up to the channel's edge, its local frequency growing with the
// distance from the centre: it passes at full amplitude, and nothing lies beyond the channel.
TEST_P(SynthBands, LumaFillsItsChannelAndStopsAtItsEdge) {
    const BandCase& c = GetParam();
    const Capture capture = makeYc(c.standard, Pattern::ZonePlate);
    const auto& params = capture.metadata.getVideoParameters();
    const auto power = powerSpectrum(capture, capture.samples, params.activeVideoStart, params.activeVideoEnd);
    const double bin = params.sampleRate / (params.activeVideoEnd - params.activeVideoStart);
    EXPECT_LT(shareDb(power, bin, [&](double f) { return f > c.lumaStopHz; }), -60.0);

    // Where the plate runs at 85% to 95% of the channel's edge, its 0.4 x (white - black)
    // amplitude survives.
    const double halfWidth = (params.activeVideoEnd - params.activeVideoStart) / 2.0;
    const double centre = params.activeVideoStart + halfWidth;
    const auto line = row(capture, capture.samples, 0, 100);
    const int first = static_cast<int>(centre + 0.85 * halfWidth), last = static_cast<int>(centre + 0.95 * halfWidth);
    const double dc = mean(line, first, last);
    double square = 0.0;
    for (int h = first; h < last; ++h) square += (line[h] - dc) * (line[h] - dc);
    const double amplitude = std::sqrt(2.0 * square / (last - first));
    EXPECT_NEAR(amplitude, 0.4 * (params.white16bIre - params.black16bIre),
                0.04 * (params.white16bIre - params.black16bIre));
}

// Chroma (burst and picture) is confined to sidebands around the subcarrier.
TEST_P(SynthBands, ChromaStaysAroundTheSubcarrier) {
    const BandCase& c = GetParam();
    for (Pattern pattern : {Pattern::Bars, Pattern::Moving, Pattern::ZonePlate, Pattern::Scene}) {
        const Capture capture = makeYc(c.standard, pattern);
        const auto& params = capture.metadata.getVideoParameters();
        const auto power = powerSpectrum(capture, capture.chroma, 0, params.fieldWidth);
        const double bin = params.sampleRate / params.fieldWidth;
        EXPECT_LT(shareDb(power, bin, [&](double f) { return std::abs(f - params.fSC) > c.chromaHalfHz; }), -35.0)
            << tsr::synth::patternName(pattern);
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, SynthBands, ::testing::ValuesIn(kBands),
                         tsr::test::caseNames([](const BandCase& c) { return tsr::test::nameOf(c.standard); }));

}  // namespace
