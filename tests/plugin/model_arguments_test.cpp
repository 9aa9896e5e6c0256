// The source filter's model arguments: loading, the CPU fallback warning and load failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

const std::string kIdentityModel = (std::filesystem::path(TSR_TEST_MODELS_DIR) / "identity.onnx").string();
// The fixed end of the fallback warning. Tests search the log by it, and the full text is the
// cause of the failure followed by this string.
const std::string kFallback =
    "; the requested onnx_provider could not be used and this decode falls back to the CPU, which is far slower. "
    "Pass onnx_provider=\"auto\" to select the best provider this host can actually run.";

// A neural decode of the small NTSC capture through `invoke`.
Result decodeWithModel(VsCore& host, const std::string& model, const std::string& provider,
                       const std::string& decoder = "mervik2_color_cnn") {
    Args args;
    args.set("composite_or_luma_source", ntscCapture()).set("decoder", decoder).set("model_path", model);
    // An empty provider leaves the argument out, which exercises the filter's default.
    if (!provider.empty()) args.set("onnx_provider", provider);
    return host.invoke("decode_4fsc_video", args);
}

// A GPU provider this host cannot run gives way to the CPU, and the host's log says why.
TEST(DecodeModelArguments, AnUnusableGpuProviderFallsBackToTheCpuWithAWarning) {
    VsCore host;
    // The result is ignored because only the logged warning matters here. The expected cause holds
    // for an ONNX Runtime build without CUDA support.
    decodeWithModel(host, kIdentityModel, "cuda");
    const std::vector<LogLine> warnings = host.logLinesWith(kFallback);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].type, mtWarning);
    EXPECT_EQ(warnings[0].text, "tsr_nn_model_load_from_file: provider attach failed: CUDA: not available in this ORT "
                                "build" + kFallback);
}

TEST(DecodeModelArguments, TheCpuAndTheAutomaticChoiceNeedNoFallback) {
    // The empty string stands for no argument, and "quantum" names no real provider. Neither may
    // produce the fallback warning; whether the call itself succeeds is not checked.
    for (const char* provider : {"cpu", "auto", "", "quantum"}) {
        // A new core for each provider keeps a warning from one round out of the next round's log.
        VsCore host;
        decodeWithModel(host, kIdentityModel, provider);
        EXPECT_TRUE(host.logLinesWith(kFallback).empty()) << provider;
    }
}

TEST(DecodeModelArguments, EachNeuralDecoderGivesFramesWithItsModel) {
    // Each decoder is paired with a model made for its inputs and outputs; the two luma separators
    // share one file.
    const std::pair<const char*, const char*> cases[] = {
        {"mervik2_color_cnn", "color_demod.onnx"},
        {"mervik2_luma_sep", "luma_notch.onnx"},
        {"mervik2_luma_sep_frame", "luma_notch.onnx"},
        {"nntransform3d", "nn_gains_channel1.onnx"},
    };
    VsCore host;
    for (const auto& [decoder, model] : cases) {
        const Result result =
            decodeWithModel(host, (std::filesystem::path(TSR_TEST_MODELS_DIR) / model).string(), "cpu", decoder);
        // Stops the test before a frame is requested from a clip that was not created.
        ASSERT_TRUE(result.clip) << decoder << ": " << result.error;
        const Frame frame = result.clip.frame(0);
        EXPECT_TRUE(frame.ok()) << decoder << ": " << frame.error();
    }
}

TEST(DecodeModelArguments, AModelThatCannotBeReadFailsTheCall) {
    VsCore host;
    const std::string missing = (captureDir() / "missing.onnx").string();
    // With cuda the same error must come back: falling back to the CPU covers an unusable
    // provider, not an unreadable model.
    for (const char* provider : {"cpu", "cuda"}) {
        const Result result = decodeWithModel(host, missing, provider);
        EXPECT_FALSE(result.clip);
        // rfind with position 0 can match only at the start, so this tests a prefix. The rest of
        // the text comes from ONNX Runtime, and only the file name is looked for in it.
        EXPECT_EQ(result.error.rfind("decode_4fsc_video: tsr_nn_model_load_from_file: Ort::Session create: ", 0), 0u)
            << result.error;
        EXPECT_NE(result.error.find("missing.onnx"), std::string::npos) << result.error;
    }
}

// model_path="builtin:NAME" runs a model shipped with the library; a wrong name lists the names.
TEST(DecodeModelArguments, ShippedModelsAreFoundByName) {
    const std::pair<const char*, const char*> cases[] = {
        {"mervik2_luma_sep", "builtin:luma_sep"},
        {"mervik2_color_cnn", "builtin:color_cnn"},
        {"nntransform3d", "builtin:nntransform3d"},
    };
    VsCore host;
    for (const auto& [decoder, model] : cases) {
        const Result result = decodeWithModel(host, model, "cpu", decoder);
        ASSERT_TRUE(result.clip) << decoder << ": " << result.error;
        EXPECT_TRUE(result.clip.frame(0).ok()) << decoder;
    }
    // "luma" is the beginning of the shipped name luma_sep and must still be refused, so names
    // have to match in full. The expected text lists the shipped models in order and changes
    // whenever that list does.
    const Result unknown = decodeWithModel(host, "builtin:luma", "cpu", "mervik2_luma_sep");
    EXPECT_FALSE(unknown.clip);
    EXPECT_EQ(unknown.error, "decode_4fsc_video: tsr_nn_model_load_from_file: unknown built-in model 'luma'; the "
                             "built-in models are luma_sep, color_cnn, nntransform3d");
}

}  // namespace
}  // namespace tsr::test
