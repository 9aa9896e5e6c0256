// Running models through the engine: the numbers, the input naming rules and the runtime's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "nn_fixture.h"

namespace tsr::test {
namespace {

using nn::RunResult;
using nn::TensorSpec;

// Each value is computed from its index, not by adding up steps, so rounding errors do not build
// up: ramp(30, -1.5, 0.37) has about -0.76 at index 2.
std::vector<float> ramp(size_t count, float start, float step) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = start + step * static_cast<float>(i);
    return values;
}

// Multiplies the dimensions to get the element count, with 1 for a shape without dimensions, and
// copies the values so that they no longer depend on the result object.
std::vector<float> outputValues(const RunResult& result, size_t index) {
    size_t count = 1;
    for (int64_t d : result.shape(index)) count *= static_cast<size_t>(d);
    return {result.data(index), result.data(index) + count};
}

TEST(NnInference, IdentityReturnsItsInputExactly) {
    ModelPtr model = loadModel("identity");
    const std::vector<int64_t> shape = {1, 2, 3, 5};
    const std::vector<float> input = ramp(30, -1.5f, 0.37f);
    // An empty input name means by position, and an empty output list asks for all of the model's
    // outputs. The 30 values fill the shape exactly, as 1 * 2 * 3 * 5 is 30.
    auto result = engineOf(model).run({{input.data(), shape, ""}}, {});
    ASSERT_EQ(result->count(), 1u);
    EXPECT_EQ(result->shape(0), shape);
    EXPECT_EQ(outputValues(*result, 0), input);
}

// The same zero-padded 3x3 correlation the model's Conv computes (kernel of make_test_models.py).
std::vector<float> referenceConvolution(const std::vector<float>& image, int height, int width) {
    // Stored row by row and applied without flipping, as ONNX Conv does; the centre weight is 0.5
    // at index 4.
    const float kernel[9] = {1.0f, 2.0f, 0.0f, -1.0f, 0.5f, 0.0f, 0.0f, 0.25f, -2.0f};
    std::vector<float> out(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The sum starts from the bias, 0.125, and is kept in double so that the reference
            // adds little rounding of its own.
            double sum = 0.125;
            for (int ky = -1; ky <= 1; ++ky)
                for (int kx = -1; kx <= 1; ++kx) {
                    const int sy = y + ky, sx = x + kx;
                    // Neighbours outside the image are skipped, which equals padding with zeros.
                    // At the top left corner only weights 4, 5, 7 and 8 apply, giving 0.125 + 0.5
                    // * image[0] + 0.25 * image[width] - 2 * image[width + 1].
                    if (sy >= 0 && sy < height && sx >= 0 && sx < width)
                        sum += kernel[(ky + 1) * 3 + kx + 1] * image[sy * width + sx];
                }
            out[y * width + x] = static_cast<float>(sum);
        }
    return out;
}

TEST(NnInference, ConvolutionGivesTheKnownNumbers) {
    ModelPtr model = loadModel("conv3x3");
    // Height and width differ, so mixing up the two axes would change the result.
    const int height = 7, width = 9;
    std::vector<float> image(height * width);
    for (size_t i = 0; i < image.size(); ++i) image[i] = std::sin(0.7f * static_cast<float>(i)) * 3.0f;
    auto result = engineOf(model).run({{image.data(), {1, 1, height, width}, "image"}}, {"filtered"});
    ASSERT_EQ(result->shape(0), (std::vector<int64_t>{1, 1, height, width}));
    const std::vector<float> expected = referenceConvolution(image, height, width);
    const std::vector<float> got = outputValues(*result, 0);
    // A small tolerance is needed because the engine may sum in another order and in single
    // precision.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

struct NamingCase {
    const char* label;
    std::vector<std::string> inputNames;  // of the specs fed as (first, second)
    std::vector<std::string> outputs;
    float expectedDifference;  // difference = a - b, with first = 5 and second = 2
};

TEST(NnInference, InputsGoByNameOrByPosition) {
    ModelPtr model = loadModel("two_inputs");
    // Giving the names in reverse feeds 5 to b and 2 to a, so the difference is 2 - 5 = -3. In the
    // mixed case the first tensor takes a by name and the unnamed second one lands on b.
    const std::vector<NamingCase> cases = {
        {"unnamed", {"", ""}, {}, 3.0f},
        {"named", {"a", "b"}, {}, 3.0f},
        {"named in reverse", {"b", "a"}, {}, -3.0f},
        {"first named, second by position", {"a", ""}, {}, 3.0f},
        {"one output by name", {"", ""}, {"difference"}, 3.0f},
    };
    const float first[2] = {5.0f, 5.0f}, second[2] = {2.0f, 2.0f};
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = engineOf(model).run({{first, {2}, c.inputNames[0]}, {second, {2}, c.inputNames[1]}}, c.outputs);
        // With no names given, both outputs come back, difference at index 0 and sum at index 1.
        ASSERT_EQ(result->count(), c.outputs.empty() ? 2u : c.outputs.size());
        EXPECT_EQ(result->data(0)[1], c.expectedDifference);
        if (c.outputs.empty()) {
            EXPECT_EQ(result->data(1)[0], 7.0f);
        }
    }
    // Result indexes follow the requested names and not the model's own order, so sum is at index
    // 0 here.
    auto sumOnly = engineOf(model).run({{first, {2}, ""}, {second, {2}, ""}}, {"sum"});
    EXPECT_EQ(sumOnly->data(0)[0], 7.0f);
}

// Each of these is the runtime's refusal, passed on to the caller as an exception.
TEST(NnInference, TheRuntimesErrorsReachTheCaller) {
    ModelPtr fixed = loadModel("fixed_2x3");
    ModelPtr pair = loadModel("two_inputs");
    // Sixteen values are more than any shape below needs, the largest being 2 * 3 = 6, so each
    // refusal comes from the request and not from a short buffer.
    const std::vector<float> values(16, 1.0f);
    struct Case {
        const char* label;
        // Only a reference, so the models loaded above must outlive the cases.
        nn::InferenceEngine& engine;
        std::vector<TensorSpec> inputs;
        std::vector<std::string> outputs;
        // Just a fragment of the message is looked for, since the full wording is the runtime's. A
        // single unnamed tensor goes to input a of the pair, which is why the missing input case
        // names b.
        const char* expectedText;
    };
    const std::vector<Case> cases = {
        {"wrong shape", engineOf(fixed), {{values.data(), {3, 2}, ""}}, {}, "invalid dimensions"},
        {"wrong rank", engineOf(fixed), {{values.data(), {6}, ""}}, {}, "rank"},
        {"unknown input", engineOf(fixed), {{values.data(), {2, 3}, "nope"}}, {}, "nope"},
        {"unknown output", engineOf(fixed), {{values.data(), {2, 3}, ""}}, {"nope"}, "nope"},
        {"missing input", engineOf(pair), {{values.data(), {2}, ""}}, {}, "b"},
        {"one input too many", engineOf(pair),
         {{values.data(), {2}, ""}, {values.data(), {2}, ""}, {values.data(), {2}, ""}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.engine.run(c.inputs, c.outputs);
            // Reaching this line means the engine accepted a bad request, which fails the case
            // without stopping the others.
            ADD_FAILURE() << "ran";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.expectedText), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tsr::test
