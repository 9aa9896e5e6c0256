// The session-options record as the library keeps it, and thread counts seen in the process.
#include <gtest/gtest.h>

#include <filesystem>

#include "nn/session_options.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

// A null record gives the library's defaults, and the backend comes from the second argument in
// both calls. The values in the second half differ from the defaults where possible, so a field
// that was not copied would show.
TEST(NnSessionOptions, TheRecordIsCopiedWithTheResolvedBackend) {
    const nn::SessionOptions defaults = nn::mapOrtOpts(nullptr, TSR_NN_ORT_AUTO);
    EXPECT_EQ(defaults.backend, TSR_NN_ORT_AUTO);
    EXPECT_EQ(defaults.device, 0);
    EXPECT_TRUE(defaults.graphOptimizations);
    EXPECT_TRUE(defaults.memoryPattern);
    EXPECT_EQ(defaults.interOpThreads, 0);
    EXPECT_EQ(defaults.intraOpThreads, 1);
    EXPECT_FALSE(defaults.cacheDir.has_value());
    EXPECT_EQ(defaults.precision, TSR_NN_FP32);

    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    // The record asks for the automatic choice, but the backend already resolved by the caller
    // must win.
    opts.backend = TSR_NN_AUTO;
    opts.device = 3;
    opts.graph_optimizations = 0;
    // The switches are integers read as booleans: 7 becomes true and 0 becomes false.
    opts.memory_pattern = 7;
    opts.inter_op_threads = 2;
    // A negative count passes through unchanged, so the mapping neither clamps nor rejects it.
    opts.intra_op_threads = -4;
    opts.cache_dir = "";
    opts.precision = TSR_NN_FP16;
    const nn::SessionOptions mapped = nn::mapOrtOpts(&opts, TSR_NN_CPU);
    EXPECT_EQ(mapped.backend, TSR_NN_CPU);
    EXPECT_EQ(mapped.device, 3);
    EXPECT_FALSE(mapped.graphOptimizations);
    EXPECT_TRUE(mapped.memoryPattern);
    EXPECT_EQ(mapped.interOpThreads, 2);
    EXPECT_EQ(mapped.intraOpThreads, -4);
    EXPECT_EQ(mapped.cacheDir, std::optional<std::string>(""));
    EXPECT_EQ(mapped.precision, TSR_NN_FP16);
}

size_t processThreads() {
    size_t count = 0;
    // Linux keeps one directory here for each live thread of the process, so the count includes
    // threads that have nothing to do with the runtime.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Threads the runtime starts for one session with the given intra-op count.
size_t threadsStartedBy(int32_t intraOpThreads, std::vector<ModelPtr>& keep) {
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.backend = TSR_NN_CPU;
    opts.intra_op_threads = intraOpThreads;
    const size_t before = processThreads();
    // The model is kept by the caller because freeing it would end its session's threads. That
    // would spoil this count and could make a later unsigned difference wrap around.
    keep.push_back(loadModel("identity", &opts));
    return processThreads() - before;
}

TEST(NnSessionOptions, IntraOpThreadCountsAreHonoured) {
    // The first load also starts the runtime's own threads; measure after it.
    std::vector<ModelPtr> models;
    models.push_back(loadModel("identity"));
    const size_t one = threadsStartedBy(1, models);
    // The calling thread works as one of the intra-op threads, so a count of 1 adds no worker and
    // a count of 4 adds three. Comparing with the first measurement cancels whatever else a load
    // may start.
    EXPECT_EQ(threadsStartedBy(4, models), one + 3);
    EXPECT_GE(threadsStartedBy(0, models), one);  // the runtime's own choice
}

// Every combination of the switches loads and computes the same numbers.
TEST(NnSessionOptions, OptimisationAndMemoryPatternSwitchesAllRun) {
    const std::vector<float> image(20, 1.0f);
    std::vector<float> first;
    for (int32_t graph : {0, 1})
        for (int32_t pattern : {0, 1}) {
            tsr_nn_session_opts opts;
            tsr_nn_session_opts_default(&opts);
            opts.backend = TSR_NN_CPU;
            opts.graph_optimizations = graph;
            opts.memory_pattern = pattern;
            opts.inter_op_threads = 2;
            ModelPtr model = loadModel("conv3x3", &opts);
            // The engine is reached through the model in the next step, so a failed load must end
            // the test here.
            ASSERT_NE(model, nullptr);
            auto result = engineOf(model).run({{image.data(), {1, 1, 4, 5}, ""}}, {});
            // The numbers are copied out because the result is gone after this round. The output
            // is as large as the input, 1 x 1 x 4 x 5 = 20 values.
            const std::vector<float> values(result->data(0), result->data(0) + image.size());
            // The round with both switches off sets the reference, and the other three must match
            // it exactly, without a tolerance.
            if (first.empty()) first = values;
            EXPECT_EQ(values, first) << graph << pattern;
        }
}

}  // namespace
}  // namespace tsr::test
