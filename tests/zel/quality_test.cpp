// zel2d against the generator's truth, side by side with the best classic 2-D decoder of each
// system (transform2d for the PAL family, ntsc2d for NTSC), frame 3 of 6. The generator has no
// natural picture; its moving scene (textured background, moving shapes) stands in for one.
#include <gtest/gtest.h>

#include <cstdio>

#include "../pal/pal_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

struct Case {
    Standard standard;
    Pattern pattern;
    double measured;    // zel2d in dB when this table was written
    bool beatsClassic;  // whether zel2d reaches the classic decoder there
};

// Where zel2d falls short, and why:
// - PAL moving scene: a tie (38.08 against 38.09 dB). The PAL family's chroma is found without the
//   luma detail that lacks PAL chroma's local spectral symmetry (tiles as Transform PAL's); taking
//   out more of it gains on the zone plate what it loses here, and these ratios sit where both meet.
// - PAL ramp (85 against 90 dB, far below visibility): what the split leaves in the ramp's chroma.
// - NTSC moving shapes: the split's candidates pass less chroma than the shapes' colour edges carry
//   (one candidate of 1.0 MHz x 200 lines alone reaches 39.6 dB), and its blend, which prefers the
//   candidate whose luma is least busy, cannot see the chroma a candidate blurs; wider passbands
//   cost the zone plate and ramp as much as they give here. NTSC has no symmetry to test.
// - NTSC flat (0.6 dB, above 59 dB).
constexpr Case kCases[] = {
    {Standard::Pal, Pattern::Bars, 29.00, true},      {Standard::Pal, Pattern::Ramp, 85.35, false},
    {Standard::Pal, Pattern::ZonePlate, 26.89, true}, {Standard::Pal, Pattern::Moving, 38.08, false},
    {Standard::Pal, Pattern::Flat, 58.22, true},      {Standard::Ntsc, Pattern::Bars, 27.14, true},
    {Standard::Ntsc, Pattern::Ramp, 76.05, true},     {Standard::Ntsc, Pattern::ZonePlate, 15.81, true},
    {Standard::Ntsc, Pattern::Moving, 37.50, false},  {Standard::Ntsc, Pattern::Flat, 59.69, false},
    {Standard::PalM, Pattern::Bars, 29.16, true},     {Standard::PalM, Pattern::ZonePlate, 26.48, true},
    {Standard::PalM, Pattern::Moving, 38.22, true},
};

int32_t classicKind(Standard standard) { return standard == Standard::Ntsc ? TSR_DEC_NTSC2D : TSR_DEC_TRANSFORM2D; }

TEST(ZelQuality, AgainstTheClassicTwoDimensionalDecoder) {
    for (const Case& c : kCases) {
        const tsr::synth::Capture& capture = tsr::test::palCapture(c.pattern, c.standard);
        const double zel = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture));
        tsr::decoders::registry::OptionMaps holographic;
        holographic.integers["zel_cg_iterations"] = 0;
        const double holo = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture, holographic));
        const double classic = tsr::test::psnr(capture, tsr::test::decodeOne(classicKind(c.standard), capture));
        std::printf("%-5s %-9s zel2d %6.2f dB  holographic only %6.2f dB  %-11s %6.2f dB\n",
                    tsr::synth::standardName(c.standard), tsr::synth::patternName(c.pattern), zel, holo,
                    c.standard == Standard::Ntsc ? "ntsc2d" : "transform2d", classic);
        const std::string name =
            std::string(tsr::synth::standardName(c.standard)) + " " + tsr::synth::patternName(c.pattern);
        EXPECT_GT(zel, c.measured - 0.5) << name;
        if (c.beatsClassic) {
            EXPECT_GE(zel, classic) << name;
        }
    }
}

}  // namespace
