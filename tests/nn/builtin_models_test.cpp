// Shipped models found by name: "builtin:NAME" in any model path.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "nn/builtin_models.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

TEST(BuiltinModels, EveryNameResolvesToAShippedFile) {
    for (const std::string& name : nn::builtinModelNames()) {
        SCOPED_TRACE(name);
        const std::string file = nn::resolveModelPath("builtin:" + name);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        // A name maps directly to a file name, so luma_sep must resolve to a file called
        // luma_sep.onnx.
        EXPECT_EQ(std::filesystem::path(file).filename(), name + ".onnx");
    }
}

TEST(BuiltinModels, OtherPathsAreKeptAsTheyAre) {
    // The prefix counts only at the very start, with its colon and in lower case. A path that has
    // it further on, or spells it with a capital, comes back unchanged.
    for (const char* path : {"model.onnx", "/models/builtin:luma_sep", "builtin", "Builtin:luma_sep", ""})
        EXPECT_EQ(nn::resolveModelPath(path), path);
}

TEST(BuiltinModels, AnUnknownNameFailsListingTheNames) {
    tsr_nn_model* model = nullptr;
    // Names must match in full, so luma does not find luma_sep, and a bare prefix is an unknown
    // name of zero length, not a file path.
    for (const char* path : {"builtin:luma", "builtin:"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(tsr_nn_model_load_from_file(path, nullptr, &model), TSR_E_INVALID_ARG);
        EXPECT_EQ(model, nullptr);
        // "builtin:" is 8 characters long, so substr(8) leaves the bare name that the message
        // quotes.
        EXPECT_EQ(std::string(tsr_last_error()),
                  "tsr_nn_model_load_from_file: unknown built-in model '" + std::string(path).substr(8) +
                      "'; the built-in models are luma_sep, color_cnn, nntransform3d");
    }
}

// Each shipped model loads and keeps its decoder's tensor names.
TEST(BuiltinModels, EachLoadsByName) {
    for (const std::string& name : nn::builtinModelNames()) {
        SCOPED_TRACE(name);
        tsr_nn_session_opts cpu;
        tsr_nn_session_opts_default(&cpu);
        // The CPU backend lets this run on machines without a supported GPU.
        cpu.backend = TSR_NN_CPU;
        tsr_nn_model* model = nullptr;
        ASSERT_EQ(tsr_nn_model_load_from_file(("builtin:" + name).c_str(), &cpu, &model), TSR_OK) << tsr_last_error();
        ModelPtr owned(model);
        EXPECT_EQ(engineOf(owned).inputNames(), std::vector<std::string>{"input"});
        EXPECT_EQ(engineOf(owned).outputNames(), std::vector<std::string>{"output"});
    }
}

}  // namespace
}  // namespace tsr::test
