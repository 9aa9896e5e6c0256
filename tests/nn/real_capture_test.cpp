// The neural decoders on the real NTSC captures beside the project (skipped when absent).
#include <gtest/gtest.h>

#include <cmath>

#include "nn_fixture.h"

namespace tsr::test {
namespace {

// Frame 0 as float Y, Cb, Cr planes, decoded with `kind` (and `model` when given).
std::vector<float> decodeFrame0(tsr_video* video, int32_t kind, const char* model) {
    DecoderHandle decoder = createDecoder(video, kind);
    // This format gives three planes of equal size, which the chroma sum further down relies on.
    EXPECT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv444ps"), TSR_OK);
    if (model) {
        // This handle is released at the end of the block, before the commit and the decode, so
        // the decoder must keep what it needs of the model itself.
        ModelPtr loaded = loadModel(model);
        EXPECT_EQ(tsr_decoder_set_nn_model(decoder.get(), loaded.get()), TSR_OK);
    }
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    tsr_frame* frame = nullptr;
    EXPECT_EQ(tsr_decode_frame(decoder.get(), 0, &frame), TSR_OK) << tsr_last_error();
    return planesOf(frame);
}

// The notch model is the 1-D comb's own separation: the real capture decodes alike.
TEST(NnRealCaptures, ANotchModelDecodesTheCompositeCaptureLikeTheOneDimensionalComb) {
    if (!haveCaptures()) GTEST_SKIP() << "no captures at " << capturesDir();
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_composite((capturesDir() / "ntsc_composite.tbc").c_str(), nullptr, nullptr, &opened),
              TSR_OK)
        << tsr_last_error();
    // Ownership is taken only once the open has succeeded, and the video then outlives the
    // decoders made from it in the helper.
    VideoPtr video(opened);
    const std::vector<float> comb = decodeFrame0(video.get(), TSR_DEC_NTSC1D, nullptr);
    for (int32_t kind : {TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME}) {
        const std::vector<float> neural = decodeFrame0(video.get(), kind, "luma_notch");
        // The loop below indexes both vectors by the comb's size, so a mismatch must end the test
        // here.
        ASSERT_EQ(neural.size(), comb.size());
        double sum = 0.0;
        for (size_t i = 0; i < comb.size(); ++i) sum += std::fabs(neural[i] - comb[i]);
        const double meanDifference = sum / static_cast<double>(comb.size());
        std::printf("kind %d: mean |difference| to ntsc1d %.6f\n", kind, meanDifference);
        // The mean runs over all three planes and can hide a lone outlier: one sample off by 1.0
        // among a million adds only 1e-6.
        EXPECT_LT(meanDifference, 1e-5) << kind;  // measured below 1e-6
    }
}

// There is no reference picture to compare with, so this checks only that the colour planes hold
// finite numbers and are not entirely zero.
TEST(NnRealCaptures, TheNeuralThreeDimensionalCombDecodesTheYcCapture) {
    if (!haveCaptures()) GTEST_SKIP() << "no captures at " << capturesDir();
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_yc((capturesDir() / "ntsc_svideo.tbc").c_str(),
                                (capturesDir() / "ntsc_svideo_chroma.tbc").c_str(), nullptr, nullptr, &opened),
              TSR_OK)
        << tsr_last_error();
    VideoPtr video(opened);
    const std::vector<float> planes = decodeFrame0(video.get(), TSR_DEC_NNTRANSFORM3D, "nn_gains_channel1");
    double chroma = 0.0;
    // Starting at a third skips Y: of 12 values, 4 to 11 are Cb and Cr.
    for (size_t i = planes.size() / 3; i < planes.size(); ++i) {
        // An infinite sample would pass the final check on the sum, so each one is tested first.
        ASSERT_TRUE(std::isfinite(planes[i])) << i;
        chroma += std::fabs(planes[i]);
    }
    EXPECT_GT(chroma, 0.0);
}

}  // namespace
}  // namespace tsr::test
