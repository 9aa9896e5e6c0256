// Neural decoders from the command line: --model, --onnx-provider and --model-precision.
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

class ModelTest : public CliTest {};

const std::string kNotch = (std::filesystem::path(TSR_TEST_MODELS_DIR) / "luma_notch.onnx").string();

TEST_F(ModelTest, ANeuralDecoderRunsItsModel) {
    const std::string input = capture("ntsc", options(synth::Standard::Ntsc, 2));
    const std::string out = path("out.y4m");
    for (const char* provider : {"auto", "cpu"}) {
        const ToolRun run = runTool({"--decoder", "mervik2_luma_sep", "--model", kNotch, "--onnx-provider", provider,
                                     "--model-precision", "fp32", "--quiet", input, out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFile(out).rfind("YUV4MPEG2 ", 0), 0u);
    }
}

TEST_F(ModelTest, MistakesNameTheOption) {
    const std::string input = capture("ntsc", options(synth::Standard::Ntsc, 2));
    const std::string out = path("out.y4m");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--decoder", "mervik2_color_cnn", input, out}, "--decoder mervik2_color_cnn: needs --model PATH (an ONNX model)"},
        {{"--model", kNotch, input, out},
         "--model: only for the neural decoders (nntransform3d, mervik2_color_cnn, mervik2_luma_sep or "
         "mervik2_luma_sep_frame)"},
        {{"--onnx-provider", "gpu", input, out},
         "--onnx-provider: unknown ONNX provider \"gpu\"; accepted: auto, cpu, cuda, tensorrt, migraphx, coreml or "
         "directml"},
        {{"--model-precision", "int8", input, out},
         "--model-precision: unknown model precision \"int8\"; accepted: fp32 or fp16"},
        {{"--decoder", "mervik2_luma_sep", "--model", kNotch, "--onnx-provider", "cuda", input, out},
         "loading the model " + kNotch +
             ": tsr_nn_model_load_from_file: provider attach failed: CUDA: not available in this ORT build"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("tessaro-decode: " + message + "\n"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
}  // namespace tsr::test
