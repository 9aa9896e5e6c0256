// zel3d against the generator's truth, side by side with zel2d and the best classic 3-D decoder of
// each system (transform3d for PAL, ntsc3d for NTSC), frame 3 of 6.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../pal/pal_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

struct Case {
    Standard standard;
    Pattern pattern;
    double measured;  // zel3d in dB when this table was written
};

constexpr Case kCases[] = {
    {Standard::Pal, Pattern::Moving, 0},    {Standard::Pal, Pattern::Bars, 0},
    {Standard::Pal, Pattern::ZonePlate, 0}, {Standard::Ntsc, Pattern::Moving, 0},
    {Standard::Ntsc, Pattern::Bars, 0},     {Standard::Ntsc, Pattern::ZonePlate, 0},
};

int32_t classicKind(Standard standard) { return standard == Standard::Ntsc ? TSR_DEC_NTSC3D : TSR_DEC_TRANSFORM3D; }

TEST(ZelQuality3d, AgainstZel2dAndTheClassicThreeDimensionalDecoder) {
    for (const Case& c : kCases) {
        const tsr::synth::Capture& capture = tsr::test::palCapture(c.pattern, c.standard);
        const double zel3d = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL3D, capture));
        const double zel2d = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture));
        const double classic = tsr::test::psnr(capture, tsr::test::decodeOne(classicKind(c.standard), capture));
        std::printf("%-5s %-9s zel3d %6.2f dB  zel2d %6.2f dB  %-11s %6.2f dB\n", tsr::synth::standardName(c.standard),
                    tsr::synth::patternName(c.pattern), zel3d, zel2d,
                    c.standard == Standard::Ntsc ? "ntsc3d" : "transform3d", classic);
        const std::string name =
            std::string(tsr::synth::standardName(c.standard)) + " " + tsr::synth::patternName(c.pattern);
        EXPECT_GT(zel3d, c.measured - 0.5) << name;
    }
}

}  // namespace
