#include "decoders/mervik_color_cnn.h"

#include <stdexcept>

namespace tsr::decoders::mervik {

namespace {

constexpr const char* kName = "mervik2_color_cnn";

}  // namespace

void MervikColorCnnDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex,
                                         int32_t endIndex, std::vector<output::ComponentFrame>& componentFrames) {
    // Called only for its exception: a missing model is reported before the output is touched.
    engine(kName);
    checkDecodeRequest(params_, inputFields, startIndex, endIndex, componentFrames);
    for (size_t n = 0; n < componentFrames.size(); ++n) {
        componentFrames[n].init(params_, false);
        for (int32_t parity = 0; parity < 2; ++parity)
            decodeField(inputFields[startIndex + 2 * n + parity], parity, componentFrames[n]);
    }
}

// Channels: samples / 65535, then the I and Q carriers signed by each row's line sign.
void MervikColorCnnDecoder::decodeField(const SourceField& field, int32_t parity, output::ComponentFrame& frame) {
    const int32_t height = params_.fieldHeight, width = params_.fieldWidth;
    const size_t plane = static_cast<size_t>(height) * width;
    input_.resize(3 * plane);
    deviations_.resize(height);
    for (int32_t row = 0; row < height; ++row) {
        const int sigma = lineSign(field.field.fieldPhaseID, row, 1);
        const uint16_t* in = field.data.data() + static_cast<size_t>(row) * width;
        float* samples = input_.data() + static_cast<size_t>(row) * width;
        for (int32_t x = 0; x < width; ++x) {
            samples[x] = static_cast<float>(in[x] / kFullScale);
            samples[plane + x] = static_cast<float>(sigma * kNtscCarrierI[x % 4]);
            samples[2 * plane + x] = static_cast<float>(sigma * kNtscCarrierQ[x % 4]);
        }
        // Measured here, while the row's sign is at hand, and kept until the model's output is
        // rotated below.
        deviations_[row] = deviationOf(field, row, sigma);
    }
    const auto result = engine(kName).run({{input_.data(), {1, 3, height, width}, ""}}, {});
    if (result->count() == 0) throw std::runtime_error("mervik2_color_cnn: inference produced no outputs");
    // The output is read as 3 × H × W: any other shape would be read out of bounds.
    if (result->shape(0) != std::vector<int64_t>{1, 3, height, width})
        throw std::runtime_error("mervik2_color_cnn: unexpected output tensor shape");
    const float* out = result->data(0);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t line = 2 * row + parity;
        if (line >= frame.height) break;
        const size_t offset = static_cast<size_t>(row) * width;
        double* y = frame.yRow(line);
        double* u = frame.uRow(line);
        double* v = frame.vRow(line);
        for (int32_t x = 0; x < width; ++x) {
            y[x] = out[offset + x] * kFullScale;
            rotate(out[plane + offset + x] * kFullScale, out[2 * plane + offset + x] * kFullScale, deviations_[row],
                   u[x], v[x]);
        }
    }
}

}  // namespace tsr::decoders::mervik
