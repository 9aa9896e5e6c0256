// zel2d against the generator's truth, side by side with the best classic 2-D decoder of each
// system (transform2d for the PAL family, ntsc2d for NTSC), frame 3 of 6.
#include <gtest/gtest.h>

#include <cstdio>

#include "../pal/pal_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

struct Case {
    Standard standard;
    Pattern pattern;
};

constexpr Case kCases[] = {
    {Standard::Pal, Pattern::Bars},      {Standard::Pal, Pattern::Ramp},  {Standard::Pal, Pattern::ZonePlate},
    {Standard::Pal, Pattern::Moving},    {Standard::Pal, Pattern::Flat},  {Standard::Ntsc, Pattern::Bars},
    {Standard::Ntsc, Pattern::Ramp},     {Standard::Ntsc, Pattern::ZonePlate}, {Standard::Ntsc, Pattern::Moving},
    {Standard::Ntsc, Pattern::Flat},     {Standard::PalM, Pattern::Bars}, {Standard::PalM, Pattern::ZonePlate},
    {Standard::PalM, Pattern::Moving},
};

int32_t classicKind(Standard standard) { return standard == Standard::Ntsc ? TSR_DEC_NTSC2D : TSR_DEC_TRANSFORM2D; }

TEST(ZelQuality, AtLeastAsGoodAsTheClassicTwoDimensionalDecoder) {
    for (const Case& c : kCases) {
        const tsr::synth::Capture& capture = tsr::test::palCapture(c.pattern, c.standard);
        const double zel = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture));
        tsr::decoders::registry::OptionMaps holographic;
        holographic.integers["zel_cg_iterations"] = 0;
        const double holo = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture, holographic));
        const double classic = tsr::test::psnr(capture, tsr::test::decodeOne(classicKind(c.standard), capture));
        std::printf("%-5s %-9s zel2d %6.2f dB  holographic %6.2f dB  %s %6.2f dB\n",
                    tsr::synth::standardName(c.standard), tsr::synth::patternName(c.pattern), zel, holo,
                    c.standard == Standard::Ntsc ? "ntsc2d" : "transform2d", classic);
        EXPECT_GE(zel, classic - 0.0) << tsr::synth::standardName(c.standard) << " "
                                      << tsr::synth::patternName(c.pattern);
    }
}

}  // namespace
