// Provider chains on a machine whose runtime has only the CPU provider, and the CUDA option filter.
#include <gtest/gtest.h>

#include "nn/cuda_driver.h"
#include "nn/ort_runtime.h"
#include "nn/provider_select.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

using nn::OptionPairs;

// An unavailable provider adds one line to the report, its name followed by this text with the
// newline, so the expected reports below are plain concatenations in chain order.
const std::string kNotAvailable = ": not available in this ORT build\n";

// Both automatic backends expand to the same list, and its order matters because attaching walks
// it from the front. The other values tried come back as a chain of one, even 99, which names no
// provider here: the chain builder does not validate, so a bad number only shows up as a failure
// when the chain is attached.
TEST(NnProviderChain, AutomaticChainsTryEveryGpuProviderBeforeTheCpu) {
    const std::vector<int32_t> automatic = {TSR_NN_TENSORRT, TSR_NN_CUDA, TSR_NN_MIGRAPHX, TSR_NN_CPU};
    EXPECT_EQ(nn::buildAutoChain(TSR_NN_AUTO), automatic);
    EXPECT_EQ(nn::buildAutoChain(TSR_NN_ORT_AUTO), automatic);
    EXPECT_EQ(nn::buildAutoChain(TSR_NN_CUDA), std::vector<int32_t>{TSR_NN_CUDA});
    EXPECT_EQ(nn::buildAutoChain(99), std::vector<int32_t>{99});
}

TEST(NnProviderChain, TheGpuProvidersAreNotedInOrderAndTheCpuEndsTheChain) {
    nn::ensureRuntime();
    Ort::SessionOptions options;
    // A chain in which nothing attaches must leave -1 here, so a caller can tell that no provider
    // is active.
    int32_t active = -1;
    std::string report;
    // The CPU is left out of this chain on purpose. With it the chain would succeed, and the
    // failure result could not be seen together with the three report lines.
    EXPECT_FALSE(nn::attachProviderChain(options, {TSR_NN_TENSORRT, TSR_NN_CUDA, TSR_NN_MIGRAPHX}, {}, TSR_NN_FP32,
                                         active, report));
    EXPECT_EQ(report, "TensorRT" + kNotAvailable + "CUDA" + kNotAvailable + "MIGraphX" + kNotAvailable);
    EXPECT_EQ(active, -1);
    // The same options object is used again after the failed chain, so failed attempts must leave
    // it fit for a later provider. The report is not compared a second time.
    EXPECT_TRUE(nn::attachProviderChain(options, nn::buildAutoChain(TSR_NN_AUTO), {}, TSR_NN_FP32, active, report));
    EXPECT_EQ(active, TSR_NN_CPU);
}

// The report holds only the provider's own line. The test puts the name of the entry point and the
// "provider attach failed: " text in front of it.
struct ExplicitCase {
    int32_t backend;
    std::string report;
};

// An explicit provider is a chain of one: its failure is the load's failure, with the report.
TEST(NnProviderChain, ExplicitBackendsFailWithTheChainReport) {
    // The row with 42 shows that a number without a provider is not refused earlier with another
    // status: it goes through the chain like the rest and is reported as "unknown".
    const std::vector<ExplicitCase> cases = {
        {TSR_NN_CUDA, "CUDA" + kNotAvailable},
        {TSR_NN_TENSORRT, "TensorRT" + kNotAvailable},
        {TSR_NN_MIGRAPHX, "MIGraphX" + kNotAvailable},
        {TSR_NN_COREML_EP, "CoreML" + kNotAvailable},
        {TSR_NN_DIRECTML, "DirectML" + kNotAvailable},
        {42, "unknown" + kNotAvailable},
    };
    const std::string path = modelPath("identity");
    // The same model goes through both entry points, from its path and from these bytes, so the
    // two messages may differ only in the function name.
    const std::vector<char> bytes = readBytes(path);
    for (const ExplicitCase& c : cases) {
        tsr_nn_session_opts opts;
        // The defaults are filled in afresh for each case, so the backend is the only field that
        // varies.
        tsr_nn_session_opts_default(&opts);
        opts.backend = c.backend;
        tsr_nn_model* model = nullptr;
        EXPECT_EQ(outcome(tsr_nn_model_load_from_file(path.c_str(), &opts, &model)),
                  (Outcome{TSR_E_NN_MODEL_LOAD, "tsr_nn_model_load_from_file: provider attach failed: " + c.report}));
        EXPECT_EQ(outcome(tsr_nn_model_load_from_memory(bytes.data(), bytes.size(), &opts, &model)),
                  (Outcome{TSR_E_NN_MODEL_LOAD, "tsr_nn_model_load_from_memory: provider attach failed: " + c.report}));
    }
}

// The attach functions are called directly, without a chain, to see their own wording. The error
// string is reused, so the second call must replace the first text and not append to it.
TEST(NnProviderChain, PlatformProvidersNameTheirPlatform) {
    std::string error;
    EXPECT_FALSE(nn::attachCoreML(error));
    EXPECT_EQ(error, "CoreML execution provider is only available on macOS");
    EXPECT_FALSE(nn::attachDirectML(error));
    EXPECT_EQ(error, "DirectML execution provider is only available on Windows");
}

// Without a driver on this machine the NVIDIA providers fail before touching the runtime.
TEST(NnProviderChain, NvidiaProvidersNeedTheDriver) {
    nn::ensureRuntime();
    std::string driver;
    // This has to stop the test: with a driver present there would be no failure message for the
    // checks below to compare.
    ASSERT_FALSE(nn::ensureCudaDriverLoaded(driver)) << "a CUDA driver is installed here";
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The loader's own wording after the prefix is left open, apart from the library name.
    EXPECT_EQ(driver.rfind("CUDA driver load failed: ", 0), 0u) << driver;
    EXPECT_NE(driver.find("libcuda.so.1"), std::string::npos) << driver;
    Ort::SessionOptions options;
    std::string error;
    EXPECT_FALSE(nn::attachCuda(options, error));
    // CUDA hands the driver's message on unchanged, while TensorRT puts its own words before it.
    EXPECT_EQ(error, driver);
    EXPECT_FALSE(nn::attachTensorRT(options, {"", ""}, TSR_NN_FP16, error));
    EXPECT_EQ(error, "TensorRT requires CUDA driver: " + driver);
}

// A stand-in for the runtime's option update that refuses the listed keys as its releases word it.
struct FakeRuntime {
    explicit FakeRuntime(std::vector<std::string> unknown = {}, std::string other = {})
        : unknownKeys(std::move(unknown)), otherFailure(std::move(other)) {}
    std::vector<std::string> unknownKeys;
    std::string otherFailure;
    // Calls are recorded before the verdict, so refused attempts count too.
    std::vector<OptionPairs> calls;

    // No value means success and a text means failure. Only the first unknown key is named, so two
    // unknown keys need two refusals before a third call can succeed.
    std::optional<std::string> operator()(const OptionPairs& pairs) {
        calls.push_back(pairs);
        if (!otherFailure.empty()) return otherFailure;
        for (const auto& [key, value] : pairs)
            for (const std::string& unknown : unknownKeys)
                if (key == unknown) return "[ONNXRuntimeError] : 2 : INVALID_ARGUMENT : Unknown provider option: \"" + key + "\".";
        return std::nullopt;
    }
};

struct FilterCase {
    const char* label;
    OptionPairs pairs;
    FakeRuntime runtime;
    bool ok;
    std::string error;
    size_t calls;
    OptionPairs lastCall;
};

TEST(NnProviderChain, TheOptionFilterDropsWhatTheRuntimeDoesNotKnow) {
    const OptionPairs three = {{"device_id", "0"}, {"use_tf32", "0"}, {"prefer_nhwc", "0"}};
    // In "two unknown" the runtime sees three pairs and refuses use_tf32, then two pairs and
    // refuses prefer_nhwc, then accepts device_id alone: three calls. In "everything unknown" the
    // first refusal empties the list, and an empty list is not offered to the runtime, so the
    // count stays at 1.
    std::vector<FilterCase> cases = {
        {"all known", three, FakeRuntime(), true, "", 1, three},
        {"two unknown", three, FakeRuntime({"use_tf32", "prefer_nhwc"}), true, "", 3, {{"device_id", "0"}}},
        {"everything unknown", {{"use_tf32", "0"}}, FakeRuntime({"use_tf32"}), false,
         "no supported CUDA provider options remained after filtering", 1, {{"use_tf32", "0"}}},
        {"another failure", three, FakeRuntime({}, "device 0 is busy"), false, "device 0 is busy", 1, three},
        {"nothing to apply", {}, FakeRuntime(), false, "no supported CUDA provider options remained after filtering", 0,
         {}},
    };
    for (FilterCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        // The filter gets a reference because a copied functor would record the calls in the copy,
        // leaving the list checked below empty.
        EXPECT_EQ(nn::filterUnknownOptions(c.pairs, std::ref(c.runtime), error), c.ok);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(c.runtime.calls.size(), c.calls);
        // Taking the last element of an empty list is undefined, so the case without calls skips
        // this check.
        if (c.calls) {
            EXPECT_EQ(c.runtime.calls.back(), c.lastCall);
        }
    }
    // A message naming a key that was never passed cannot be filtered away.
    FakeRuntime stubborn({}, "Unknown provider option: \"gpu_mem_limit\"");
    std::string error;
    // Dropping gpu_mem_limit from these three pairs changes nothing, so a retry would get the same
    // refusal for ever. The filter has to notice this and give up with its own message.
    EXPECT_FALSE(nn::filterUnknownOptions(three, std::ref(stubborn), error));
    EXPECT_EQ(error, "regex matched unknown option but couldn't remove it: gpu_mem_limit");
}

}  // namespace
}  // namespace tsr::test
