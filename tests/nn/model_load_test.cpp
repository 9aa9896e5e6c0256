// Loading models through the flat interface: from file and memory, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "nn_fixture.h"

namespace tsr::test {
namespace {

TEST(NnModelLoad, DefaultsFillTheWholeRecord) {
    tsr_nn_session_opts opts;
    // Fills the record with a pattern that is neither zero nor a default, so a field the call
    // leaves unset shows up in the checks below.
    std::memset(&opts, 0xAB, sizeof opts);
    tsr_nn_session_opts_default(&opts);
    EXPECT_EQ(opts.backend, TSR_NN_AUTO);
    EXPECT_EQ(opts.device, 0);
    EXPECT_EQ(opts.graph_optimizations, 1);
    EXPECT_EQ(opts.memory_pattern, 1);
    EXPECT_EQ(opts.inter_op_threads, 0);
    EXPECT_EQ(opts.intra_op_threads, 1);
    EXPECT_EQ(opts.caller_tag, 0);
    EXPECT_EQ(opts.cache_dir, nullptr);
    EXPECT_EQ(opts.precision, TSR_NN_FP32);
    for (uint32_t word : opts.reserved) EXPECT_EQ(word, 0u);
    // A null record is accepted; the call only has to return.
    tsr_nn_session_opts_default(nullptr);
}

TEST(NnModelLoad, AFileLoadsWithoutOptionsOnTheAutomaticChain) {
    tsr_nn_model* model = nullptr;
    ASSERT_EQ(tsr_nn_model_load_from_file(modelPath("identity").c_str(), nullptr, &model), TSR_OK) << tsr_last_error();
    // Takes ownership right after the successful load, so the model is freed even when a later
    // ASSERT leaves the test early.
    ModelPtr owned(model);
    int32_t backend = -1;
    ASSERT_EQ(tsr_nn_model_get_active_backend(model, &backend), TSR_OK);
    // Null options mean the automatic chain, which ends at the CPU here because the GPU providers
    // are not available, as the availability test below expects.
    EXPECT_EQ(backend, TSR_NN_CPU);
    EXPECT_EQ(engineOf(owned).inputNames(), std::vector<std::string>{"input"});
    EXPECT_EQ(engineOf(owned).outputNames(), std::vector<std::string>{"output"});
}

TEST(NnModelLoad, MemoryLoadsTheSameModel) {
    const std::vector<char> bytes = readBytes(modelPath("two_inputs"));
    tsr_nn_model* model = nullptr;
    ASSERT_EQ(tsr_nn_model_load_from_memory(bytes.data(), bytes.size(), nullptr, &model), TSR_OK) << tsr_last_error();
    ModelPtr owned(model);
    // Names are compared in order as well as by content, for inputs and outputs alike.
    EXPECT_EQ(engineOf(owned).inputNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(engineOf(owned).outputNames(), (std::vector<std::string>{"difference", "sum"}));
}

TEST(NnModelLoad, NullArgumentsAreRefused) {
    const std::string path = modelPath("identity");
    // A non-null marker that points to no model. The first refused load must reset it to null,
    // which shows that the output is cleared on failure too; the marker is never dereferenced.
    tsr_nn_model* model = reinterpret_cast<tsr_nn_model*>(1);
    const Outcome fileNull{TSR_E_INVALID_ARG, "tsr_nn_model_load_from_file: null argument"};
    EXPECT_EQ(outcome(tsr_nn_model_load_from_file(nullptr, nullptr, &model)), fileNull);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(outcome(tsr_nn_model_load_from_file(path.c_str(), nullptr, nullptr)), fileNull);

    const Outcome memoryNull{TSR_E_INVALID_ARG, "tsr_nn_model_load_from_memory: null or empty argument"};
    // One real byte makes it possible to spoil a single argument per call: the pointer, the size,
    // then the output.
    const char byte = 0;
    EXPECT_EQ(outcome(tsr_nn_model_load_from_memory(nullptr, 1, nullptr, &model)), memoryNull);
    EXPECT_EQ(outcome(tsr_nn_model_load_from_memory(&byte, 0, nullptr, &model)), memoryNull);
    EXPECT_EQ(outcome(tsr_nn_model_load_from_memory(&byte, 1, nullptr, nullptr)), memoryNull);

    int32_t backend = 0;
    const Outcome backendNull{TSR_E_INVALID_ARG, "tsr_nn_model_get_active_backend: null argument"};
    EXPECT_EQ(outcome(tsr_nn_model_get_active_backend(nullptr, &backend)), backendNull);
    ModelPtr loaded = loadModel("identity");
    EXPECT_EQ(outcome(tsr_nn_model_get_active_backend(loaded.get(), nullptr)), backendNull);
    // Freeing null does nothing, so cleanup code needs no check of its own.
    tsr_nn_model_free(nullptr);
}

TEST(NnModelLoad, CoreMlArtifactsTakeTheNativeRouteOnlyWhenAutomatic) {
    const std::string native =
        "tsr_nn_model_load_from_file: native CoreML backend not built (requires a macOS build with with_coreml enabled)";
    tsr_nn_model* model = nullptr;
    // The test creates none of these paths: the ending of the name alone picks the route, with one
    // or more trailing slashes ignored.
    for (const char* path : {"model.mlpackage/", "model.mlmodelc", "model.mlpackage//"})
        EXPECT_EQ(outcome(tsr_nn_model_load_from_file(path, nullptr, &model)),
                  (Outcome{TSR_E_NN_BACKEND_UNAVAILABLE, native}))
            << path;

    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    // Asking for CoreML by name takes the native route even for an .onnx file, so it ends with the
    // same refusal.
    opts.backend = TSR_NN_COREML;
    EXPECT_EQ(outcome(tsr_nn_model_load_from_file(modelPath("identity").c_str(), &opts, &model)),
              (Outcome{TSR_E_NN_BACKEND_UNAVAILABLE, native}));

    // On the CPU the same folder goes to the runtime, which finds no model there.
    opts.backend = TSR_NN_CPU;
    EXPECT_EQ(tsr_nn_model_load_from_file("model.mlpackage/", &opts, &model), TSR_E_NN_MODEL_LOAD);
    // Calling rfind with position 0 and comparing with 0 tests for a prefix. What follows it is
    // the runtime's own wording, which the test leaves open.
    EXPECT_EQ(std::string(tsr_last_error()).rfind("tsr_nn_model_load_from_file: Ort::Session create: ", 0), 0u)
        << tsr_last_error();

    const char byte = 0;
    opts.backend = TSR_NN_COREML;
    // The single byte is no model, yet the status is an invalid argument and not a load failure:
    // the backend is refused before the bytes are parsed.
    EXPECT_EQ(outcome(tsr_nn_model_load_from_memory(&byte, 1, &opts, &model)),
              (Outcome{TSR_E_INVALID_ARG,
                       "tsr_nn_model_load_from_memory: TSR_NN_COREML requires an on-disk artifact; use "
                       "tsr_nn_model_load_from_file"}));
    EXPECT_EQ(model, nullptr);
}

struct BadModelCase {
    const char* label;
    std::vector<char> bytes;
};

// Files that are not whole models fail to load, from a file and from memory alike.
TEST(NnModelLoad, BrokenModelsFailWithTheLoadStatus) {
    std::vector<char> truncated = readBytes(modelPath("conv3x3"));
    // Half of a real model keeps a genuine beginning, unlike the plain text, so the runtime has to
    // notice that the rest is gone.
    truncated.resize(truncated.size() / 2);
    const std::string text = "this is not an ONNX model\n";
    const std::vector<BadModelCase> cases = {
        {"truncated", truncated},
        {"text", std::vector<char>(text.begin(), text.end())},
    };
    TempDir dir;
    for (const BadModelCase& c : cases) {
        const std::string path = (dir / (std::string(c.label) + ".onnx")).string();
        // The stream is a temporary, closed and flushed at the end of this statement, so the whole
        // file is on disk before the load reads it.
        std::ofstream(path, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        tsr_nn_model* model = nullptr;
        EXPECT_EQ(tsr_nn_model_load_from_file(path.c_str(), nullptr, &model), TSR_E_NN_MODEL_LOAD) << c.label;
        EXPECT_EQ(std::string(tsr_last_error()).rfind("tsr_nn_model_load_from_file: Ort::Session create: ", 0), 0u)
            << tsr_last_error();
        EXPECT_EQ(model, nullptr);
        EXPECT_EQ(tsr_nn_model_load_from_memory(c.bytes.data(), c.bytes.size(), nullptr, &model), TSR_E_NN_MODEL_LOAD)
            << c.label;
        EXPECT_EQ(std::string(tsr_last_error())
                      .rfind("tsr_nn_model_load_from_memory: Ort::Session create from memory: ", 0),
                  0u)
            << tsr_last_error();
    }
    tsr_nn_model* model = nullptr;
    // A file that does not exist gives the same status as a broken one.
    EXPECT_EQ(tsr_nn_model_load_from_file((dir / "missing.onnx").c_str(), nullptr, &model), TSR_E_NN_MODEL_LOAD);
}

TEST(NnModelLoad, BackendAvailabilityOnAMachineWithoutGpuProviders) {
    // The two automatic choices and the CPU are available on any machine this test is meant for.
    // The bare numbers 1 and -1 must simply read as unavailable.
    const std::vector<std::pair<int32_t, int>> expected = {
        {TSR_NN_AUTO, 1},     {TSR_NN_ORT_AUTO, 1}, {TSR_NN_CPU, 1},      {TSR_NN_CUDA, 0},   {TSR_NN_TENSORRT, 0},
        {TSR_NN_COREML_EP, 0}, {TSR_NN_DIRECTML, 0}, {TSR_NN_MIGRAPHX, 0}, {TSR_NN_COREML, 0}, {1, 0},
        {-1, 0},
    };
    for (const auto& [backend, available] : expected)
        EXPECT_EQ(tsr_nn_backend_is_available(backend), available) << backend;
}

TEST(NnModelLoad, TheBuildReportsTheRuntime) {
    EXPECT_EQ(tsr_has_feature("nn"), 1);
    EXPECT_EQ(tsr_has_feature("onnxruntime"), 1);
    // Feature names are case-sensitive: "nn" is known, "NN" is not.
    EXPECT_EQ(tsr_has_feature("NN"), 0);
    EXPECT_EQ(tsr_has_feature("cuda"), 0);
}

}  // namespace
}  // namespace tsr::test
