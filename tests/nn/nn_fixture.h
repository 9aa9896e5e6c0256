/*
 * Loads the small test models through the flat interface and turns decoded frames into plain
 * vectors that tests can compare. A model is held by a ModelPtr that frees it, and engineOf
 * reaches the engine inside it for tests that go below the flat interface. Failed calls are
 * recorded as test failures, but the helpers still return.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../decode/decode_fixture.h"
#include "pipeline/decoder_handle.h"
#include "nn/inference_engine.h"
#include "tessaro/tessaro.h"

namespace tsr::test {

inline std::string modelPath(const std::string& name) {
    return (std::filesystem::path(TSR_TEST_MODELS_DIR) / (name + ".onnx")).string();
}

inline std::vector<char> readBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ModelDeleter {
    void operator()(tsr_nn_model* model) const { tsr_nn_model_free(model); }
};
using ModelPtr = std::unique_ptr<tsr_nn_model, ModelDeleter>;

// The committed test model `name` on the CPU with the given options (defaults when null).
inline ModelPtr loadModel(const std::string& name, const tsr_nn_session_opts* opts = nullptr) {
    tsr_nn_session_opts cpu;
    tsr_nn_session_opts_default(&cpu);
    cpu.backend = TSR_NN_CPU;
    tsr_nn_model* model = nullptr;
    // Given options replace the CPU record as a whole, backend included, so a caller has to choose
    // the backend itself.
    const tsr_status status = tsr_nn_model_load_from_file(modelPath(name).c_str(), opts ? opts : &cpu, &model);
    EXPECT_EQ(status, TSR_OK) << tsr_last_error();
    return ModelPtr(model);
}

inline nn::InferenceEngine& engineOf(const ModelPtr& model) { return *model->engine; }

// The three planes of a decoded float frame (Y, Cb, Cr), row after row; frees the frame.
inline std::vector<float> planesOf(tsr_frame* frame) {
    // Owns the frame from the start, so it is freed on every way out.
    FrameHandle owned(frame);
    tsr_frame_info info{};
    EXPECT_EQ(tsr_frame_get_info(frame, &info), TSR_OK);
    std::vector<float> values;
    for (int32_t plane : {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}) {
        const float* data = nullptr;
        ptrdiff_t stride = 0;
        EXPECT_EQ(tsr_frame_get_plane_float(frame, plane, &data, &stride), TSR_OK);
        for (int32_t row = 0; row < info.height; ++row) {
            // The stride counts bytes, so the row is found through a char pointer. Only the first
            // info.width values of a row are copied: padding never reaches the result, and frames
            // with different strides can be compared.
            const auto* line = reinterpret_cast<const float*>(reinterpret_cast<const char*>(data) + row * stride);
            values.insert(values.end(), line, line + info.width);
        }
    }
    return values;
}

}  // namespace tsr::test
