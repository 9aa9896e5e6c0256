// Decoded pictures against the synthesiser's truth (R'G'B' before band-limiting), frame 3 of 6.
// The bars are held near 28 dB by their sharp edges, which no decoder's chroma band can follow.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "pal_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

struct Case {
    Standard standard;
    Pattern pattern;
    int32_t kind;
    double measured;  // dB, when this table was written
};

// Each decoder must stay within 1 dB of what it measured.
constexpr Case CASES[] = {
    {Standard::Pal, Pattern::Flat, TSR_DEC_PAL2D, 45.20},
    {Standard::Pal, Pattern::Flat, TSR_DEC_TRANSFORM2D, 49.91},
    {Standard::Pal, Pattern::Flat, TSR_DEC_TRANSFORM3D, 70.24},
    {Standard::Pal, Pattern::Bars, TSR_DEC_PAL2D, 27.70},
    {Standard::Pal, Pattern::Bars, TSR_DEC_TRANSFORM2D, 28.28},
    {Standard::Pal, Pattern::Bars, TSR_DEC_TRANSFORM3D, 28.34},
    {Standard::Pal, Pattern::ZonePlate, TSR_DEC_PAL2D, 15.80},
    {Standard::Pal, Pattern::ZonePlate, TSR_DEC_TRANSFORM2D, 26.75},
    {Standard::Pal, Pattern::ZonePlate, TSR_DEC_TRANSFORM3D, 50.67},
    {Standard::Pal, Pattern::Moving, TSR_DEC_PAL2D, 37.30},
    {Standard::Pal, Pattern::Moving, TSR_DEC_TRANSFORM2D, 38.09},
    {Standard::Pal, Pattern::Moving, TSR_DEC_TRANSFORM3D, 38.39},
    {Standard::PalM, Pattern::Bars, TSR_DEC_PAL2D, 27.54},
    {Standard::PalM, Pattern::Bars, TSR_DEC_TRANSFORM2D, 28.40},
    {Standard::PalM, Pattern::Bars, TSR_DEC_TRANSFORM3D, 28.46},
    {Standard::PalM, Pattern::ZonePlate, TSR_DEC_PAL2D, 14.19},
    {Standard::PalM, Pattern::ZonePlate, TSR_DEC_TRANSFORM2D, 26.38},
    {Standard::PalM, Pattern::ZonePlate, TSR_DEC_TRANSFORM3D, 52.65},
};

double measure(Standard standard, Pattern pattern, int32_t kind) {
    static std::map<std::tuple<Standard, Pattern, int32_t>, double> measured;
    const auto key = std::make_tuple(standard, pattern, kind);
    if (!measured.contains(key)) {
        const tsr::synth::Capture& capture = tsr::test::palCapture(pattern, standard);
        measured[key] = tsr::test::psnr(capture, tsr::test::decodeOne(kind, capture));
    }
    return measured[key];
}

TEST(PalQuality, EachKindMatchesTheTruth) {
    for (const Case& c : CASES) {
        const double psnr = measure(c.standard, c.pattern, c.kind);
        EXPECT_GT(psnr, c.measured - 1.0) << tsr::synth::standardName(c.standard) << " "
                                          << tsr::synth::patternName(c.pattern) << " kind " << c.kind;
    }
}

// The 3-D transform also separates by time on a still picture; the 2-D transform separates the
// zone plate's diagonal luma from chroma, which the line filter cannot.
TEST(PalQuality, TransformsBeatTheLineFilterWhereTheyShould) {
    for (const Pattern pattern : {Pattern::Flat, Pattern::Bars, Pattern::ZonePlate}) {
        EXPECT_GT(measure(Standard::Pal, pattern, TSR_DEC_TRANSFORM3D),
                  measure(Standard::Pal, pattern, TSR_DEC_TRANSFORM2D))
            << tsr::synth::patternName(pattern);
    }
    EXPECT_GT(measure(Standard::Pal, Pattern::ZonePlate, TSR_DEC_TRANSFORM2D),
              measure(Standard::Pal, Pattern::ZonePlate, TSR_DEC_PAL2D) + 6.0);
}

// The first and last frames see black fields beyond the capture's ends.
TEST(PalQuality, CaptureEndsDecodeFromBlackNeighbours) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Flat);
    for (const int32_t frame : {1, 6}) {
        const double psnr =
            tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_TRANSFORM3D, capture, {}, frame), frame);
        EXPECT_GT(psnr, 50.0) << "frame " << frame;  // measured 53.1 and 57.5 dB (70.2 in the middle)
    }
}

}  // namespace
