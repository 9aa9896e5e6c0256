// zel3d against the generator's truth, side by side with zel2d and the best classic 3-D decoder of
// each system (transform3d for PAL, ntsc3d for NTSC), frame 3 of 6. The natural still picture is
// the moving scene held at its first instant.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "../pal/pal_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

struct Case {
    Standard standard;
    Pattern pattern;
    bool still;
    double measured;  // zel3d in dB when this table was written
    bool tuned;       // also show zel3d with a larger refinement budget and a light temporal weight
};

// With the defaults zel3d does not reach the classic 3-D decoders on the moving scene or the still:
// the refinement budget (two iterations, lean: one conjugate-gradient step per re-weighting pass)
// is too small for the neighbour terms to take hold, and the automatic temporal strength reads the
// scene's motion as luma/chroma ambiguity (a strong weight on the moving scene, where neighbours
// are least reliable) and finds none on a clean still (no weight at all: zel3d equals zel2d).
// With 24 iterations and a light weight it passes them on PAL and on the NTSC still.
constexpr Case kCases[] = {
    {Standard::Pal, Pattern::Moving, false, 37.31, true},  {Standard::Pal, Pattern::Moving, true, 37.74, true},
    {Standard::Pal, Pattern::Bars, false, 29.00, false},   {Standard::Pal, Pattern::ZonePlate, false, 27.65, false},
    {Standard::Ntsc, Pattern::Moving, false, 36.81, true}, {Standard::Ntsc, Pattern::Moving, true, 37.63, true},
    {Standard::Ntsc, Pattern::Bars, false, 27.14, false},  {Standard::Ntsc, Pattern::ZonePlate, false, 22.54, false},
};

const tsr::synth::Capture& captureFor(const Case& c) {
    if (!c.still) return tsr::test::palCapture(c.pattern, c.standard);
    static std::map<int, tsr::synth::Capture> stills;
    auto it = stills.find(static_cast<int>(c.standard));
    if (it == stills.end()) {
        tsr::synth::Options options;
        options.standard = c.standard;
        options.pattern = c.pattern;
        options.frames = 6;
        options.still = true;
        it = stills.emplace(static_cast<int>(c.standard), tsr::synth::generate(options)).first;
    }
    return it->second;
}

int32_t classicKind(Standard standard) { return standard == Standard::Ntsc ? TSR_DEC_NTSC3D : TSR_DEC_TRANSFORM3D; }

TEST(ZelQuality3d, AgainstZel2dAndTheClassicThreeDimensionalDecoder) {
    tsr::decoders::registry::OptionMaps tunedOptions;
    tunedOptions.integers["zel_cg_iterations"] = 24;
    tunedOptions.reals["zel_temporal_strength"] = 0.05;
    for (const Case& c : kCases) {
        const tsr::synth::Capture& capture = captureFor(c);
        const double zel3d = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL3D, capture));
        const double zel2d = tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture));
        const double classic = tsr::test::psnr(capture, tsr::test::decodeOne(classicKind(c.standard), capture));
        const double tuned =
            c.tuned ? tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_ZEL3D, capture, tunedOptions)) : 0.0;
        const std::string name = std::string(tsr::synth::standardName(c.standard)) + " " +
                                 tsr::synth::patternName(c.pattern) + (c.still ? " still" : "");
        std::printf("%-16s zel3d %6.2f dB  zel2d %6.2f dB  %-11s %6.2f dB", name.c_str(), zel3d, zel2d,
                    c.standard == Standard::Ntsc ? "ntsc3d" : "transform3d", classic);
        if (c.tuned) std::printf("  zel3d (24 iterations, strength 0.05) %6.2f dB", tuned);
        std::printf("\n");
        EXPECT_GT(zel3d, c.measured - 0.5) << name;
    }
}

}  // namespace
