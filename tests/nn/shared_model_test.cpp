// One model shared by several users: concurrent runs, and a handle freed before its decoders.
#include <gtest/gtest.h>

#include <thread>

#include "nn_fixture.h"

namespace tsr::test {
namespace {

// Each thread runs its own input and must get exactly its own numbers back (ThreadSanitizer
// watches the shared engine).
TEST(NnSharedModel, ConcurrentRunsOnOneEngineKeepTheirOwnResults) {
    ModelPtr model = loadModel("conv3x3");
    nn::InferenceEngine& engine = engineOf(model);
    const int height = 16, width = 24;
    auto imageFor = [&](int thread) {
        std::vector<float> image(height * width);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<float>((i * (thread + 3)) % 17) - 8.0f;
        return image;
    };
    std::vector<std::vector<float>> expected;
    for (int t = 0; t < 2; ++t) {
        const std::vector<float> image = imageFor(t);
        auto result = engine.run({{image.data(), {1, 1, height, width}, ""}}, {});
        expected.emplace_back(result->data(0), result->data(0) + image.size());
    }
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            const std::vector<float> image = imageFor(t);
            for (int run = 0; run < 20; ++run) {
                auto result = engine.run({{image.data(), {1, 1, height, width}, ""}}, {});
                if (!std::equal(expected[t].begin(), expected[t].end(), result->data(0))) ++mismatches[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
}

// Decoder handles share the engine: it lives until the model and every decoder have let go.
TEST(NnSharedModel, AModelFreedFirstLivesOnInItsDecoders) {
    TempDir dir;
    const auto capture = dir / "capture.tbc";
    writeTbcCapture(capture, TbcGeometry{});
    tsr_video* rawVideo = nullptr;
    ASSERT_EQ(tsr_video_open_composite(capture.c_str(), nullptr, nullptr, &rawVideo), TSR_OK) << tsr_last_error();
    VideoPtr video(rawVideo);
    ModelPtr model = loadModel("identity");
    std::weak_ptr<nn::InferenceEngine> watch = model->engine;
    std::vector<DecoderHandle> decoders;
    for (int i = 0; i < 2; ++i) {
        decoders.push_back(createDecoder(video.get(), TSR_DEC_MERVIK2_LUMA_SEP));
        ASSERT_EQ(tsr_decoder_set_nn_model(decoders.back().get(), model.get()), TSR_OK);
    }
    model.reset();
    ASSERT_FALSE(watch.expired());
    const std::vector<float> input(4, 2.5f);
    auto result = watch.lock()->run({{input.data(), {1, 1, 2, 2}, ""}}, {});
    EXPECT_EQ(result->data(0)[3], 2.5f);
    result.reset();
    decoders[0].reset();
    EXPECT_FALSE(watch.expired());
    decoders[1].reset();
    EXPECT_TRUE(watch.expired());
}

// Shutting the runtime down while a model is alive must not pull the environment from under it.
TEST(NnSharedModel, ShutdownWaitsForLiveModelsAndALaterLoadStartsAfresh) {
    ModelPtr model = loadModel("identity");
    tsr_shutdown();
    const std::vector<float> input(4, -1.0f);
    EXPECT_EQ(engineOf(model).run({{input.data(), {2, 1, 1, 2}, ""}}, {})->data(0)[2], -1.0f);
    model.reset();
    ModelPtr again = loadModel("identity");
    EXPECT_EQ(engineOf(again).run({{input.data(), {1, 1, 1, 4}, ""}}, {})->data(0)[0], -1.0f);
}

}  // namespace
}  // namespace tsr::test
