/*
 * Checks the generator's video levels and sync timing against the presets. The first two tests run
 * once per entry of kStandards: they generate single-frame captures with make, cut out rows and
 * compare mean levels, the place of the falling sync edge and the pulse widths. The vertical test
 * turns rows into two-letter codes with pulseCode and compares them with the sequences in
 * kVertical. Rows start at 0H, so a sample index within a row is a time from the sync edge.
 */
#include <gtest/gtest.h>

#include <string>

#include "signal_probe.h"
#include "param_names.h"

namespace {

using namespace tsr::test::synth;
using tsr::synth::Options;
using tsr::synth::Pattern;
using tsr::synth::Standard;

// Nominal pulse widths in microseconds; the line sync of 4.7 us is shared by the three standards
// and so stands in the test itself.
struct StandardCase {
    Standard standard;
    double equalisingUs;
    double broadUs;
};

const StandardCase kStandards[] = {
    {Standard::Pal, 2.35, 27.3},
    {Standard::Ntsc, 2.3, 27.1},
    {Standard::PalM, 2.3, 27.1},
};

// The levels test depends on the default colour being black. One frame yields the two fields that
// the tests loop over.
Capture make(Standard standard, Pattern pattern, tsr::synth::Rgb colour = {}) {
    Options options;
    options.standard = standard;
    options.pattern = pattern;
    options.flatColour = colour;
    options.frames = 1;
    return tsr::synth::generate(options);
}

class SynthLevels : public ::testing::TestWithParam<StandardCase> {};

TEST_P(SynthLevels, SyncBlankingBlackAndWhiteSitAtTheStandardLevels) {
    const auto& preset = presetOf(GetParam().standard);
    // Samples per microsecond: at 17.73 MHz a pulse of 4.7 us spans about 83 samples.
    const double spu = preset.sampleRate / 1e6;
    const Capture white = make(GetParam().standard, Pattern::Flat, {1.0f, 1.0f, 1.0f});
    const Capture black = make(GetParam().standard, Pattern::Flat);
    const auto& params = white.metadata.getVideoParameters();
    const int middle = (params.activeVideoStart + params.activeVideoEnd) / 2;
    // A line of the vertical blanking interval after its burst.
    const int afterBurst = static_cast<int>(preset.burstStartFromZeroH + preset.burstLength + spu);
    for (int field = 0; field < 2; ++field) {
        const auto line = row(white, white.samples, field, 100);
        // From 1.0 to 3.5 us lies well inside the 4.7 us pulse, so neither edge pulls the mean.
        // Preset levels are 10-bit and samples 16-bit, hence the factor of 64: level 256 becomes
        // 16384.
        EXPECT_NEAR(mean(line, static_cast<int>(1.0 * spu), static_cast<int>(3.5 * spu)), preset.levels10b.sync * 64,
                    4.0);
        EXPECT_NEAR(mean(row(white, white.samples, field, 15), afterBurst, middle), preset.levels10b.blanking * 64,
                    1.0);
        EXPECT_NEAR(mean(line, middle - 50, middle + 50), preset.white10b * 64, 2.0);
        EXPECT_NEAR(mean(row(black, black.samples, field, 100), middle - 50, middle + 50), preset.black10b * 64, 2.0);
    }
    EXPECT_EQ(params.white16bIre, preset.white10b * 64);
    EXPECT_EQ(params.black16bIre, preset.black10b * 64);
    EXPECT_EQ(params.blanking16bIre, preset.levels10b.blanking * 64);
}

// Every line's sync edge crosses half amplitude at 0H, the first sample of its row; pulses
// are line syncs, equalising or broad pulses starting at 0H or half a line later.
TEST_P(SynthLevels, EverySyncEdgeIsAtZeroHAndPulsesHaveTheStandardWidths) {
    const auto& preset = presetOf(GetParam().standard);
    const double spu = preset.sampleRate / 1e6;
    const Capture capture = make(GetParam().standard, Pattern::Ramp);
    const Geometry g = geometry(capture);
    const double half = syncLevel(capture, 0.5);
    for (int field = 0; field < 2; ++field) {
        // An edge at 0H falls between the last sample of the previous row and the first of this
        // one, so the scan needs a predecessor and leaves out row 0.
        for (int r = 1; r < g.height; ++r) {
            const auto previous = row(capture, capture.samples, field, r - 1);
            const auto current = row(capture, capture.samples, field, r);
            ASSERT_NEAR(fallingCrossing(previous, current, half), 0.0, 0.05) << "field " << field << " row " << r;
            for (const Pulse& p : syncPulses(capture, current)) {
                const double width = p.width / spu;
                const bool known = std::abs(width - 4.7) < 0.05 || std::abs(width - GetParam().equalisingUs) < 0.05 ||
                                   std::abs(width - GetParam().broadUs) < 0.05;
                EXPECT_TRUE(known) << "row " << r << ": pulse of " << width << " us";
                // Positions are in samples: in a row of 1135 samples the second pulse must start
                // within 0.05 of 567.5.
                EXPECT_TRUE(std::abs(p.start) < 0.05 || std::abs(p.start - g.width / 2.0) < 0.05) << p.start;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, SynthLevels, ::testing::ValuesIn(kStandards),
                         tsr::test::caseNames([](const StandardCase& c) { return tsr::test::nameOf(c.standard); }));

// One letter per pulse at 0H and at half line: H line sync, E equalising, B broad, - none.
std::string pulseCode(const Capture& capture, int field, int r) {
    const auto& params = capture.metadata.getVideoParameters();
    const double spu = params.sampleRate / 1e6;
    std::string code = "--";
    for (const Pulse& p : syncPulses(capture, row(capture, capture.samples, field, r))) {
        // The thresholds sit between the nominal widths: 27 us exceeds 10 and gives B, 4.7 exceeds
        // 4 and gives H, 2.3 gives E.
        const char kind = p.width / spu > 10.0 ? 'B' : p.width / spu > 4.0 ? 'H' : 'E';
        // A pulse starting within the first sample fills the first place and a later one the
        // second; a place without a pulse keeps its dash.
        code[p.start < 1.0 ? 0 : 1] = kind;
    }
    return code;
}

// Expected codes for the top and bottom of one field: firstRows counts from row 0, while lastRows
// ends at the field's last row.
struct VerticalCase {
    Standard standard;
    int field;
    std::vector<std::string> firstRows;
    std::vector<std::string> lastRows;
};

// The vertical intervals of the standards, as the capture tools cut them into fields: the first
// field starts at line 1, the second at line 264 (525) or 314 (625).
const VerticalCase kVertical[] = {
    {Standard::Ntsc, 0, {"EE", "EE", "EE", "BB", "BB", "BB", "EE", "EE", "EE", "H-"}, {"H-", "H-", "HE"}},
    {Standard::Ntsc, 1, {"EE", "EE", "EB", "BB", "BB", "BE", "EE", "EE", "E-", "H-"}, {"H-", "H-", "EE"}},
    {Standard::PalM, 1, {"EE", "EE", "EB", "BB", "BB", "BE", "EE", "EE", "E-", "H-"}, {"H-", "H-", "EE"}},
    {Standard::Pal, 0, {"BB", "BB", "BE", "EE", "EE", "H-"}, {"H-", "EE", "EE", "EB"}},
    {Standard::Pal, 1, {"BB", "BB", "EE", "EE", "E-", "H-"}, {"HE", "EE", "EE", "BB"}},
};

class SynthVertical : public ::testing::TestWithParam<VerticalCase> {};

TEST_P(SynthVertical, FieldsOpenAndCloseWithTheStandardPulseSequence) {
    const VerticalCase& c = GetParam();
    const Capture capture = make(c.standard, Pattern::Ramp);
    const int height = geometry(capture).height;
    for (size_t r = 0; r < c.firstRows.size(); ++r)
        EXPECT_EQ(pulseCode(capture, c.field, static_cast<int>(r)), c.firstRows[r]) << "row " << r;
    for (size_t i = 0; i < c.lastRows.size(); ++i) {
        // Aligns the list with the bottom of the field: with 263 rows and three codes, i = 0
        // checks row 260 and i = 2 checks row 262.
        const int r = height - static_cast<int>(c.lastRows.size() - i);
        EXPECT_EQ(pulseCode(capture, c.field, r), c.lastRows[i]) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, SynthVertical, ::testing::ValuesIn(kVertical),
                         tsr::test::caseNames([](const VerticalCase& c) {
                             return tsr::test::nameOf(c.standard) + " field " + std::to_string(c.field);
                         }));

}  // namespace
