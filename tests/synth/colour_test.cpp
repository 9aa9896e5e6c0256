#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "format/burst_measurements.h"
#include "reference_demodulator.h"
#include "signal_probe.h"
#include "param_names.h"

namespace {

using namespace tsr::test::synth;
using tsr::synth::Options;
using tsr::synth::Pattern;
using tsr::synth::Standard;

void expectPolarities(const Capture& capture) {
    const auto& params = capture.metadata.getVideoParameters();
    const int expected[] = {1, 0, 0, 1};
    for (int field = 0; field < 4; ++field) {
        const auto lines = std::span(row(capture, capture.samples, field, 30).data(), 12 * params.fieldWidth);
        const auto result = tsr::format::measureNtscFieldBurstPolarity(
            lines, 30, 12, params.fieldWidth, params.colourBurstStart, params.colourBurstEnd, params.blanking16bIre,
            params.white16bIre);
        ASSERT_TRUE(result.measurable);
        EXPECT_EQ(result.polarity, expected[field]) << "field " << field << " burst " << params.colourBurstStart;
    }
}

Capture make(Standard standard, int frames, Pattern pattern = Pattern::Flat, int firstPhaseId = 1) {
    Options options;
    options.standard = standard;
    options.frames = frames;
    options.pattern = pattern;
    options.flatColour = {0.75f, 0.2f, 0.4f};
    options.firstPhaseId = firstPhaseId;
    return tsr::synth::generate(options);
}

// Whole carrier cycles of the flat part of the burst, away from its rising and falling edges.
struct BurstCore {
    int first, last;
};

BurstCore burstCore(const Capture& capture) {
    const auto& preset = presetOf(capture.options.standard);
    const double edge = preset.sampleRate * 0.5e-6;
    const int first = static_cast<int>(std::ceil(preset.burstStartFromZeroH + edge));
    const int last = static_cast<int>(preset.burstStartFromZeroH + preset.burstLength - edge);
    return {first, first + (last - first) / 4 * 4};
}

struct PhaseIdCase {
    Standard standard;
    int firstPhaseId;
    int frames;
    std::vector<int> ids;
};

const PhaseIdCase kPhaseIds[] = {
    {Standard::Ntsc, 1, 3, {1, 2, 3, 4, 1, 2}},
    {Standard::Ntsc, 3, 2, {3, 4, 1, 2}},
    {Standard::Pal, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2}},
    {Standard::Pal, 7, 2, {7, 8, 1, 2}},
    {Standard::PalM, 5, 3, {5, 6, 7, 8, 1, 2}},
};

class SynthPhaseIds : public ::testing::TestWithParam<PhaseIdCase> {};

TEST_P(SynthPhaseIds, FieldsFollowTheColourSequenceFromTheFirstPhaseId) {
    const PhaseIdCase& c = GetParam();
    const Capture capture = make(c.standard, c.frames, Pattern::Ramp, c.firstPhaseId);
    ASSERT_EQ(capture.metadata.getNumberOfFields(), static_cast<int>(c.ids.size()));
    for (int n = 1; n <= capture.metadata.getNumberOfFields(); ++n) {
        EXPECT_EQ(capture.metadata.getField(n).fieldPhaseID, c.ids[n - 1]) << "field " << n;
        EXPECT_EQ(capture.metadata.getField(n).isFirstField, n % 2 == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, SynthPhaseIds, ::testing::ValuesIn(kPhaseIds),
                         tsr::test::caseNames([](const PhaseIdCase& c) {
                             return tsr::test::nameOf(c.standard) + " from " + std::to_string(c.firstPhaseId);
                         }));

// NTSC: burst at 180 degrees with the samples on the I and Q axes, so the burst's phasor is at
// 147 degrees on lines the comb filters call negative and at -33 on positive ones
// (positive = phase ID 1 or 4, exclusive-or an odd field line). The burst is off on the nine
// lines of each vertical interval (a second field's last row is the next frame's line 1).
TEST(SynthNtscBurst, PhaseFollowsTheCombLinePhaseAndAmplitudeIsFortyIrePeakToPeak) {
    const Capture capture = make(Standard::Ntsc, 2);
    const auto& params = capture.metadata.getVideoParameters();
    const BurstCore core = burstCore(capture);
    const double amplitude = 0.2 * (params.white16bIre - params.blanking16bIre);
    for (int field = 0; field < 4; ++field) {
        const int id = capture.metadata.getField(field + 1).fieldPhaseID;
        std::set<int> noBurst;
        for (int line = 0; line < params.fieldHeight; ++line) {
            const auto z = carrier(row(capture, capture.samples, field, line), core.first, core.last, 0.25);
            if (std::abs(z) < amplitude / 2) {
                noBurst.insert(line);
                continue;
            }
            EXPECT_NEAR(std::abs(z), amplitude, amplitude * 0.005);
            const bool positive = (id == 1 || id == 4) != (line % 2 == 1);
            EXPECT_NEAR(wrapDegrees(phaseDegrees(z) - (positive ? -33.0 : 147.0)), 0.0, 0.2) << field << " " << line;
        }
        std::set<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8};
        if (field % 2 == 1) expected.insert(262);
        EXPECT_EQ(noBurst, expected) << "field " << field;
    }
}

// The library's burst-polarity measurement, which dates raw NTSC captures, pairs fields into
// phase IDs: (1, 0) gives 1 and 2, (0, 1) gives 3 and 4. It works within the TBC windows and
// within those of a raw capture.
TEST(SynthNtscBurst, BurstPolarityMeasurementRecoversThePhaseIds) {
    Options options;
    options.standard = Standard::Ntsc;
    options.pattern = Pattern::Moving;
    options.frames = 2;
    const Capture tbc = tsr::synth::generate(options);
    options.cvbsEncoding = tsr::format::SampleEncoding::CVBS_U16_4FSC;
    const Capture raw = tsr::synth::generate(options);
    for (const Capture* capture : {&tbc, &raw}) expectPolarities(*capture);
}

struct PalCase {
    Standard standard;
    double cyclesPerLine;
    int linesPerFrame;
    double burstFraction;  // of white minus blanking
    // Rows without burst per field of the four-field burst-blanking sequence.
    std::vector<std::set<int>> burstless;
};

std::set<int> rows(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> out;
    for (auto [first, last] : ranges)
        for (int r = first; r <= last; ++r) out.insert(r);
    return out;
}

const PalCase kPal[] = {
    {Standard::Pal, 283.7516, 625, 150.0 / 700.0,
     {rows({{0, 5}, {309, 312}}), rows({{0, 4}, {308, 312}}), rows({{0, 4}, {310, 312}}),
      rows({{0, 5}, {309, 312}})}},
    {Standard::PalM, 227.25, 525, 0.2,
     {rows({{0, 8}}), rows({{0, 8}, {262, 262}}), rows({{0, 8}}), rows({{0, 8}, {262, 262}})}},
};

class SynthPalBurst : public ::testing::TestWithParam<PalCase> {};

// The U-axis carrier phase at 0H of global line n (counted from line 1 of phase ID 1) is
// 360 frac(n x cycles per line); V is sent with sign (-1)^n and the burst sits at +135 degrees
// before that sign, so its phasor is at phase + 45 on even n and phase + 135 on odd n.
TEST_P(SynthPalBurst, PhaseAndVSwitchFollowTheEightFieldSequence) {
    const PalCase& c = GetParam();
    const Capture capture = make(c.standard, 4);
    const auto& params = capture.metadata.getVideoParameters();
    const BurstCore core = burstCore(capture);
    const double cyclesPerSample = c.cyclesPerLine / params.fieldWidth;
    const double amplitude = c.burstFraction * (params.white16bIre - params.blanking16bIre);
    for (int field = 0; field < 8; ++field) {
        const int64_t firstLine = (field / 2) * int64_t{c.linesPerFrame} + (field % 2) * params.fieldHeight;
        std::set<int> noBurst;
        for (int line = 0; line < params.fieldHeight; ++line) {
            const auto z = carrier(row(capture, capture.samples, field, line), core.first, core.last, cyclesPerSample);
            if (std::abs(z) < amplitude / 2) {
                noBurst.insert(line);
                continue;
            }
            const int64_t n = firstLine + line;
            const double phase = 360.0 * std::fmod(c.cyclesPerLine * static_cast<double>(n), 1.0);
            EXPECT_NEAR(std::abs(z), amplitude, amplitude * 0.005);
            EXPECT_NEAR(wrapDegrees(phaseDegrees(z) - phase - (n % 2 == 0 ? 45.0 : 135.0)), 0.0, 0.2)
                << "field " << field << " line " << line;
        }
        EXPECT_EQ(noBurst, c.burstless[field % 4]) << "field " << field;
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, SynthPalBurst, ::testing::ValuesIn(kPal),
                         tsr::test::caseNames([](const PalCase& c) { return tsr::test::nameOf(c.standard); }));

class SynthDemodulation : public ::testing::TestWithParam<Standard> {};

// What the library's line decoders compute from a flat colour equals that colour's Y, U and V,
// on lines of every phase of the sequence.
TEST_P(SynthDemodulation, DecoderEquationsRecoverAFlatColour) {
    const Capture capture = make(GetParam(), 4);
    const auto& params = capture.metadata.getVideoParameters();
    const double r = 0.75, g = 0.2, b = 0.4;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    const Yuv expected{y, 0.49211104112248355 * (b - y), 0.8772832199381787 * (r - y)};
    const int first = params.activeVideoStart + 100, last = params.activeVideoEnd - 100;
    for (int field = 0; field < 2 * capture.options.frames; ++field) {
        for (int line : {60, 61, 150, 151}) {
            const Yuv got = GetParam() == Standard::Ntsc ? demodulateNtsc(capture, field, line, first, last)
                                                        : demodulatePal(capture, field, line, first, last);
            EXPECT_NEAR(got.y, expected.y, 1e-3);
            EXPECT_NEAR(got.u, expected.u, 1e-3) << "field " << field << " line " << line;
            EXPECT_NEAR(got.v, expected.v, 1e-3) << "field " << field << " line " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, SynthDemodulation,
                         ::testing::Values(Standard::Pal, Standard::Ntsc, Standard::PalM),
                         tsr::test::caseNames([](Standard s) { return tsr::test::nameOf(s); }));

// A Y/C capture is the composite one split: luma plus chroma (centred on 32768) gives it back.
TEST(SynthYc, LumaPlusChromaIsTheCompositeSignal) {
    for (Standard standard : {Standard::Pal, Standard::Ntsc}) {
        Options options;
        options.standard = standard;
        options.pattern = Pattern::Moving;
        options.frames = 1;
        const Capture composite = tsr::synth::generate(options);
        options.yc = true;
        const Capture yc = tsr::synth::generate(options);
        ASSERT_EQ(yc.chroma.size(), composite.samples.size());
        int worst = 0;
        for (size_t i = 0; i < composite.samples.size(); ++i)
            worst = std::max(worst, std::abs(yc.samples[i] + yc.chroma[i] - 32768 - composite.samples[i]));
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
