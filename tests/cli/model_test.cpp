// Neural decoders from the command line: --model, --onnx-provider and --model-precision.
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

// Drives the command-line tool with neural decoders on small ONNX models and judges it by exit
// code, output file and error text. Each test builds its own NTSC capture, passes model paths from
// the test model directory, and reads the results back from the fixture's paths. The good runs
// check that a Y4M stream appears and that the model shapes the picture; the bad runs check that
// the error message names what was wrong.
class ModelTest : public CliTest {};

std::string testModel(const char* name) { return (std::filesystem::path(TSR_TEST_MODELS_DIR) / name).string(); }

// The full path is kept because the expected messages below quote it: the tool repeats the path it
// was given when loading fails.
const std::string kNotch = testModel("luma_notch.onnx");

TEST_F(ModelTest, ANeuralDecoderRunsItsModel) {
    const std::string input = capture("ntsc", options(synth::Standard::Ntsc, 2));
    const std::string out = path("out.y4m");
    const std::pair<const char*, std::string> decoders[] = {{"mervik2_luma_sep", kNotch},
                                                            {"nntransform3d", testModel("nn_gains_bandpass.onnx")}};
    for (const auto& [decoder, model] : decoders)
        for (const char* provider : {"auto", "cpu"}) {
            // Both decoders and both providers share one output path, so the trace is what tells
            // the four runs apart in a failure.
            SCOPED_TRACE(std::string(decoder) + " " + provider);
            const ToolRun run = runTool({"--decoder", decoder, "--model", model, "--onnx-provider", provider,
                                         "--model-precision", "fp32", "--quiet", input, out});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // rfind with position 0 can match only at the start, which makes this a prefix test; a
            // missing prefix gives npos instead of 0.
            EXPECT_EQ(readFile(out).rfind("YUV4MPEG2 ", 0), 0u);
        }
}

// The model's chroma, not the 2-D fallback (which would equal "ntsc2d" exactly).
TEST_F(ModelTest, Nntransform3dDecodesWithItsModel) {
    const std::string input = capture("ntsc", options(synth::Standard::Ntsc, 2));
    const std::string neural = path("neural.y4m"), comb = path("comb.y4m");
    // Run without --quiet, because the check below searches standard error for a fallback notice.
    const ToolRun run = runTool(
        {"--decoder", "nntransform3d", "--model", testModel("nn_gains_bandpass.onnx"), input, neural});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("falling back"), std::string::npos) << run.err;
    ASSERT_EQ(runTool({"--decoder", "ntsc2d", "--quiet", input, comb}).exitCode, 0);
    EXPECT_EQ(readFile(neural).size(), readFile(comb).size());
    // Equal sizes show the same header length and frame layout, so a difference here comes from
    // the decoded samples or header text and not from a missing frame.
    EXPECT_NE(readFile(neural), readFile(comb));
}

TEST_F(ModelTest, MistakesNameTheOption) {
    const std::string input = capture("ntsc", options(synth::Standard::Ntsc, 2));
    const std::string out = path("out.y4m");
    // The first four cases fail on the options themselves. The last has valid options and fails
    // later, while the model is loaded with a provider that the ONNX Runtime build lacks.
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
        // The program name in front and the newline behind pin the end of the message: extra words
        // after it would fail the test.
        EXPECT_NE(run.err.find("tessaro-decode: " + message + "\n"), std::string::npos) << run.err;
        // Errors must come before the output is created; the cases share this path, so a file left
        // by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
}  // namespace tsr::test
