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

// Where zel2d falls short, and why (the formulas match the engine's definition; these are limits of
// the method, not slips):
// - PAL-family zone plate: Transform PAL keeps a frequency only where its mirror about the carrier
//   is as strong, tile by tile (16 x 32). A zone plate is locally one frequency but globally spans
//   them all, so the holographic split's whole-picture spectra cannot make that test; its blend then
//   prefers the candidate whose luma is least busy, which is the one that took the most luma detail
//   into chroma, and the refinement, with no term holding chroma to the split, moves more the same
//   way (every further iteration loses a little).
// - NTSC moving shapes: the candidates' passbands are narrower than the shapes' colour edges (one
//   candidate of 1.0 MHz x 200 lines alone reaches 39.6 dB), and the blend cannot see the chroma it
//   blurs; wider passbands cost the zone plate and ramp as much as they give here.
constexpr Case kCases[] = {
    {Standard::Pal, Pattern::Bars, 28.94, true},      {Standard::Pal, Pattern::Ramp, 87.83, false},
    {Standard::Pal, Pattern::ZonePlate, 18.32, false}, {Standard::Pal, Pattern::Moving, 38.20, true},
    {Standard::Pal, Pattern::Flat, 58.26, true},      {Standard::Ntsc, Pattern::Bars, 27.14, true},
    {Standard::Ntsc, Pattern::Ramp, 76.05, true},     {Standard::Ntsc, Pattern::ZonePlate, 15.81, true},
    {Standard::Ntsc, Pattern::Moving, 37.50, false},  {Standard::Ntsc, Pattern::Flat, 59.69, false},
    {Standard::PalM, Pattern::Bars, 29.11, true},     {Standard::PalM, Pattern::ZonePlate, 16.88, false},
    {Standard::PalM, Pattern::Moving, 38.31, true},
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
