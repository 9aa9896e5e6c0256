// A luma-separation model that is a fixed notch at the subcarrier decodes about as well as the
// 1-D comb, which is the same separation done by hand: this checks the whole chroma path.
#include <gtest/gtest.h>

#include "../ntsc/ntsc_fixture.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

double psnrWithModel(const SynthNtsc& clip, const ModelPtr& model, int32_t kind) {
    std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(kind, {});
    EXPECT_TRUE(decoder->configure(clip.params()));
    EXPECT_TRUE(decoders::registry::applyNnModel(kind, *decoder, model->engine));
    std::vector<output::ComponentFrame> frames;
    decoder->decodeFrames(clip.fields(1, 0, 0), 0, 2, frames);
    return clip.psnr(frames.at(0), 1, 16);
}

TEST(NnMervikQuality, ANotchModelDecodesLikeTheOneDimensionalComb) {
    ModelPtr model = loadModel("luma_notch");
    for (synth::Pattern pattern : {synth::Pattern::Bars, synth::Pattern::Moving}) {
        const SynthNtsc clip(pattern, 3);
        const double comb = clip.psnr(clip.decode(TSR_DEC_NTSC1D, 1), 1, 16);
        const double field = psnrWithModel(clip, model, TSR_DEC_MERVIK2_LUMA_SEP);
        const double frame = psnrWithModel(clip, model, TSR_DEC_MERVIK2_LUMA_SEP_FRAME);
        std::printf("%s: ntsc1d %.2f dB, mervik2_luma_sep %.2f dB, mervik2_luma_sep_frame %.2f dB\n",
                    synth::patternName(pattern), comb, field, frame);
        EXPECT_NEAR(field, comb, 0.1);  // measured equal to 0.01 dB
        EXPECT_DOUBLE_EQ(frame, field);  // a horizontal model sees the same rows either way
    }
}

}  // namespace
}  // namespace tsr::test
