#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ntsc_fixture.h"

namespace tsr {
namespace {

using decoders::registry::OptionMaps;

// Synthetic captures are slow to make; each pattern is made once. Frame 1 of four is decoded,
// so every kind sees real neighbours.
const test::SynthNtsc& clipOf(synth::Pattern pattern) {
    static std::map<synth::Pattern, test::SynthNtsc> clips;
    auto it = clips.find(pattern);
    if (it == clips.end()) it = clips.try_emplace(pattern, pattern, 4, synth::Rgb{0.7f, 0.3f, 0.2f}).first;
    return it->second;
}

double psnrOf(synth::Pattern pattern, int32_t kind, const OptionMaps& maps = {}) {
    const test::SynthNtsc& clip = clipOf(pattern);
    // 16 samples and rows in from every edge, where the picture's colour fades in and out.
    return clip.psnr(clip.decode(kind, 1, maps), 1, 16);
}

struct QualityCase {
    const char* name;
    synth::Pattern pattern;
    int32_t kind;
    bool phaseCompensation;
    double measured;  // dB
};

class CombQualityTest : public ::testing::TestWithParam<QualityCase> {};

// PSNR of R'G'B' against the encoded picture stays where it was measured. Bars lose most at the
// colour transitions, which broadcast chroma bandwidth cannot follow; the zone plate is grey
// detail up to the luma limit, most of it where chroma lives.
TEST_P(CombQualityTest, KeepsTheMeasuredPsnr) {
    const QualityCase& c = GetParam();
    OptionMaps maps;
    if (c.phaseCompensation) maps.booleans["phase_compensation"] = true;
    EXPECT_GT(psnrOf(c.pattern, c.kind, maps), c.measured - 0.5);
}

using synth::Pattern;
INSTANTIATE_TEST_SUITE_P(
    Patterns, CombQualityTest,
    ::testing::Values(QualityCase{"flat1d", Pattern::Flat, TSR_DEC_NTSC1D, false, 66.57},
                      QualityCase{"flat2d", Pattern::Flat, TSR_DEC_NTSC2D, false, 66.56},
                      QualityCase{"flat3d", Pattern::Flat, TSR_DEC_NTSC3D, false, 66.56},
                      QualityCase{"flat3dnoadapt", Pattern::Flat, TSR_DEC_NTSC3D_NOADAPT, false, 66.56},
                      QualityCase{"flat2dLocked", Pattern::Flat, TSR_DEC_NTSC2D, true, 47.27},
                      QualityCase{"bars1d", Pattern::Bars, TSR_DEC_NTSC1D, false, 26.62},
                      QualityCase{"bars2d", Pattern::Bars, TSR_DEC_NTSC2D, false, 26.70},
                      QualityCase{"bars3d", Pattern::Bars, TSR_DEC_NTSC3D, false, 26.70},
                      QualityCase{"bars3dnoadapt", Pattern::Bars, TSR_DEC_NTSC3D_NOADAPT, false, 26.70},
                      QualityCase{"bars2dLocked", Pattern::Bars, TSR_DEC_NTSC2D, true, 26.10},
                      QualityCase{"zone1d", Pattern::ZonePlate, TSR_DEC_NTSC1D, false, 9.96},
                      QualityCase{"zone2d", Pattern::ZonePlate, TSR_DEC_NTSC2D, false, 13.59},
                      QualityCase{"zone3d", Pattern::ZonePlate, TSR_DEC_NTSC3D, false, 17.29},
                      QualityCase{"zone3dnoadapt", Pattern::ZonePlate, TSR_DEC_NTSC3D_NOADAPT, false, 61.58},
                      QualityCase{"moving1d", Pattern::Moving, TSR_DEC_NTSC1D, false, 39.38},
                      QualityCase{"moving2d", Pattern::Moving, TSR_DEC_NTSC2D, false, 39.21},
                      QualityCase{"moving3d", Pattern::Moving, TSR_DEC_NTSC3D, false, 40.16},
                      QualityCase{"moving3dnoadapt", Pattern::Moving, TSR_DEC_NTSC3D_NOADAPT, false, 27.37}),
    [](const auto& info) { return std::string(info.param.name); });

// The adaptive 3-D comb beats the 2-D one on the still zone plate and keeps up with it on the
// moving scene. It stays far from the non-adaptive comb on the zone plate: the chroma term of its
// penalty asks the previous frame's 2-D chroma to cancel the current one, which luma detail
// leaking into the 2-D chroma never does, so wherever that leak exceeds the temporal bonus
// (6 x comb_adapt_threshold) the spatial candidates win. A larger threshold trades moving
// pictures for still ones.
TEST(CombQuality, AdaptiveThreeDimensionsAgainstTwo) {
    EXPECT_GT(psnrOf(Pattern::ZonePlate, TSR_DEC_NTSC3D), psnrOf(Pattern::ZonePlate, TSR_DEC_NTSC2D) + 3.0);
    EXPECT_GT(psnrOf(Pattern::Moving, TSR_DEC_NTSC3D), psnrOf(Pattern::Moving, TSR_DEC_NTSC2D) - 0.25);
    OptionMaps stillBias;
    stillBias.reals["comb_adapt_threshold"] = 10.0;
    EXPECT_GT(psnrOf(Pattern::ZonePlate, TSR_DEC_NTSC3D, stillBias), 60.0);  // measured 61.58
    EXPECT_LT(psnrOf(Pattern::Moving, TSR_DEC_NTSC3D, stillBias), psnrOf(Pattern::Moving, TSR_DEC_NTSC2D));
}

}  // namespace
}  // namespace tsr
