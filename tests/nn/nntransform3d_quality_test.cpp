// A model that passes only the bins where NTSC chroma falls in a tile makes "nntransform3d" a fixed
// 3-D comb: far better than the line notch of "ntsc1d" on a still picture with detail where chroma
// lives (the zone plate), and as poor as the fixed frame comb "ntsc3dnoadapt" where things move.
#include <gtest/gtest.h>

#include <cstdio>

#include "../ntsc/ntsc_fixture.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

// PSNR of frame 1, 16 samples and rows in from every edge (the colour fades in and out there).
double bandPassPsnr(const SynthNtsc& clip, const ModelPtr& model) {
    std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(TSR_DEC_NNTRANSFORM3D, {});
    EXPECT_TRUE(decoder->configure(clip.params()));
    EXPECT_TRUE(decoders::registry::applyNnModel(TSR_DEC_NNTRANSFORM3D, *decoder, model->engine));
    std::vector<output::ComponentFrame> frames;
    decoder->decodeFrames(clip.fields(1, decoder->getLookBehind(), decoder->getLookAhead()), 2, 4, frames);
    return clip.psnr(frames.at(0), 1, 16);
}

struct Scores {
    double mask;
    double notch;    // ntsc1d
    double fixed3d;  // ntsc3dnoadapt
};

Scores scoresOf(synth::Pattern pattern, const ModelPtr& model) {
    const SynthNtsc clip(pattern, 4);
    const Scores s{bandPassPsnr(clip, model), clip.psnr(clip.decode(TSR_DEC_NTSC1D, 1), 1, 16),
                   clip.psnr(clip.decode(TSR_DEC_NTSC3D_NOADAPT, 1), 1, 16)};
    std::printf("%s: nntransform3d with the band-pass mask %.2f dB, ntsc1d %.2f dB, ntsc3dnoadapt %.2f dB\n",
                synth::patternName(pattern), s.mask, s.notch, s.fixed3d);
    return s;
}

// Measured: zone plate 34.60 dB (ntsc1d 9.96, ntsc3dnoadapt 61.58); moving 27.91 dB (ntsc1d 39.38,
// ntsc3dnoadapt 27.37): no fixed 3-D separation beats the notch where the picture moves.
TEST(NnTransform3DQuality, ABandPassMaskSeparatesLikeAFixedThreeDimensionalComb) {
    const ModelPtr model = loadModel("nn_gains_bandpass");
    const Scores still = scoresOf(synth::Pattern::ZonePlate, model);
    EXPECT_GT(still.mask, still.notch + 20.0);
    const Scores moving = scoresOf(synth::Pattern::Moving, model);
    EXPECT_NEAR(moving.mask, moving.fixed3d, 1.5);
}

}  // namespace
}  // namespace tsr::test
