// The neural decoders through the flat interface: commit, decode, refusals and shared models.
#include <gtest/gtest.h>

#include <mutex>

#include "log_capture.h"
#include "nn_fixture.h"
#include "synth/synth.h"

namespace tsr::test {
namespace {

// Gives each test a synthetic capture of three frames on disk, opened through the flat interface,
// and decoders that already have their options and model. Committing is left to the test, since
// some of them check that the commit is refused.
class NeuralDecodeTest : public ::testing::Test {
protected:
    VideoPtr open(synth::Standard standard) {
        synth::Options options;
        options.standard = standard;
        options.frames = 3;
        // The file name comes from the standard, so captures of different standards in the same
        // directory do not overwrite each other.
        const std::string base = (dir_ / synth::standardName(standard)).string();
        EXPECT_TRUE(synth::writeCapture(synth::generate(options), base, synth::SidecarFormat::Json, ""));
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((base + ".tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
            << tsr_last_error();
        return VideoPtr(video);
    }

    // A decoder of `kind` given `model`, float output, `threads` workers; not committed.
    static DecoderHandle neural(tsr_video* video, int32_t kind, const ModelPtr& model, int32_t threads) {
        DecoderHandle decoder = createDecoder(video, kind);
        // Float output is what planesOf reads; a decoder whose planes are compared needs this
        // option before its commit.
        EXPECT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv444ps"), TSR_OK);
        EXPECT_EQ(tsr_decoder_set_option_i32(decoder.get(), "thread_count", threads), TSR_OK);
        EXPECT_EQ(tsr_decoder_set_nn_model(decoder.get(), model.get()), TSR_OK);
        return decoder;
    }

    // A member of the fixture, so it is destroyed after the locals of the test body: the capture's
    // files outlive the videos and decoders opened on them.
    TempDir dir_;
};

// Decodes one frame on the calling thread. The frame is handed to planesOf, which frees it, so
// only the copied values are returned.
std::vector<float> decodeSync(tsr_decoder* decoder, int64_t index) {
    tsr_frame* frame = nullptr;
    EXPECT_EQ(tsr_decode_frame(decoder, index, &frame), TSR_OK) << tsr_last_error();
    return planesOf(frame);
}

// Gathers the frames of an asynchronous decode by index. Callbacks may come from two workers at
// once, so the map is changed only under the mutex.
struct Collected {
    std::mutex mutex;
    std::map<int64_t, std::vector<float>> frames;
    static void callback(void* user, tsr_status status, int64_t index, tsr_frame* frame) {
        auto* self = static_cast<Collected*>(user);
        EXPECT_EQ(status, TSR_OK);
        // The planes are copied before the lock is taken, so one worker's copying does not hold up
        // the other. A missing frame is stored as an empty vector, which then fails the comparison
        // instead of crashing here.
        std::vector<float> planes = frame ? planesOf(frame) : std::vector<float>{};
        std::lock_guard lock(self->mutex);
        self->frames[index] = std::move(planes);
    }
};

// Two workers share the model and run it at once; every frame matches a one-worker decode.
TEST_F(NeuralDecodeTest, WorkersSharingOneModelDecodeLikeOne) {
    VideoPtr video = open(synth::Standard::Ntsc);
    ModelPtr model = loadModel("luma_notch");
    DecoderHandle single = neural(video.get(), TSR_DEC_MERVIK2_LUMA_SEP, model, 1);
    DecoderHandle pair = neural(video.get(), TSR_DEC_MERVIK2_LUMA_SEP, model, 2);
    model.reset();  // the decoders keep it
    ASSERT_EQ(tsr_decoder_commit(single.get()), TSR_OK) << tsr_last_error();
    ASSERT_EQ(tsr_decoder_commit(pair.get()), TSR_OK) << tsr_last_error();
    // Each index is asked for twice, which gives two workers six jobs. The second result for an
    // index replaces the first in the map.
    const std::vector<int64_t> indices = {0, 1, 2, 0, 1, 2};
    Collected collected;
    ASSERT_EQ(tsr_decode_frames_async(pair.get(), indices.data(), indices.size(), Collected::callback, &collected,
                                      nullptr),
              TSR_OK);
    for (int64_t index : {0, 1, 2}) EXPECT_EQ(collected.frames[index], decodeSync(single.get(), index)) << index;
}

TEST_F(NeuralDecodeTest, APalCaptureIsRefusedAtCommit) {
    VideoPtr video = open(synth::Standard::Pal);
    ModelPtr model = loadModel("luma_notch");
    for (int32_t kind : {TSR_DEC_MERVIK2_COLOR_CNN, TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME}) {
        // Binding the model to a decoder for a PAL video still succeeds. Only the commit refuses,
        // with the message from configure behind its own prefix.
        DecoderHandle decoder = neural(video.get(), kind, model, 1);
        EXPECT_EQ(outcome(tsr_decoder_commit(decoder.get())),
                  (Outcome{TSR_E_DECODER_INCOMPATIBLE, "tsr_decoder_commit: mervik decoders are for NTSC video sources only"}))
            << kind;
    }
}

// A model the 3-D chroma cannot run (here one of the wrong rank) leaves the 2-D chroma, with a warning.
TEST_F(NeuralDecodeTest, AFailingModelDecodesLikeTheTwoDimensionalCombThroughTheLibrary) {
    VideoPtr video = open(synth::Standard::Ntsc);
    ModelPtr model = loadModel("identity");
    DecoderHandle neuralDecoder = neural(video.get(), TSR_DEC_NNTRANSFORM3D, model, 1);
    DecoderHandle comb = createDecoder(video.get(), TSR_DEC_NTSC2D);
    // The comb is made without the helper, so it needs the same float output set here, or its
    // planes could not be compared.
    ASSERT_EQ(tsr_decoder_set_option_str(comb.get(), "output_format", "yuv444ps"), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(neuralDecoder.get()), TSR_OK) << tsr_last_error();
    ASSERT_EQ(tsr_decoder_commit(comb.get()), TSR_OK) << tsr_last_error();
    // Starts after both commits, so the warning found below was logged while decoding.
    LogCapture log(TSR_LOG_WARN);
    // Equality is exact, not within a tolerance: the fallback must give the very values of the 2-D
    // comb. Frame 1 is the middle one of three and has a neighbour on both sides.
    EXPECT_EQ(decodeSync(neuralDecoder.get(), 1), decodeSync(comb.get(), 1));
    EXPECT_FALSE(log.find(TSR_LOG_WARN, "nnTransform3D inference failed; falling back to 2D chroma: ").empty());
}

TEST_F(NeuralDecodeTest, AModelOfTheWrongShapeFailsTheFrame) {
    VideoPtr video = open(synth::Standard::Ntsc);
    ModelPtr model = loadModel("color_two_channels");
    // The commit does not notice the wrong output shape; it shows only once the model has run on a
    // frame. Unlike the 3-D chroma above, this decoder has no fallback.
    DecoderHandle decoder = neural(video.get(), TSR_DEC_MERVIK2_COLOR_CNN, model, 1);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    tsr_frame* frame = nullptr;
    // The text after "decoder threw: " is the message of the exception thrown inside the decoder,
    // passed on unchanged.
    EXPECT_EQ(outcome(tsr_decode_frame(decoder.get(), 0, &frame)),
              (Outcome{TSR_E_INTERNAL, "tsr_decode_frame: decoder threw: mervik2_color_cnn: unexpected output tensor shape"}));
}

}  // namespace
}  // namespace tsr::test
