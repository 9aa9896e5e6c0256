/*
 * Runs the gain model on the tiles written through input(), rebuilding its tensors only when the
 * tile count changes and checking an output only when the runtime has newly made it.
 */
#include "decoders/nntransform3d_model.h"

#include <array>
#include <stdexcept>
#include <string>

namespace tsr::decoders::nntransform3d {

namespace {

constexpr int64_t kGainsPerTile = 1024;
constexpr std::array<const char*, 1> kInputNames = {"input"};
constexpr std::array<const char*, 1> kOutputNames = {"output"};

// ONNX Runtime reports a dynamic dimension as a negative size; a fixed first dimension or another
// rank means one tile per run.
bool takesBatches(Ort::Session& session) {
    const std::vector<int64_t> shape = session.GetInputTypeInfo(0).GetTensorTypeAndShapeInfo().GetShape();
    return shape.size() == 5 && shape[0] < 0;
}

}  // namespace

GainModel::GainModel(std::shared_ptr<nn::InferenceEngine> engine, nn::OrtEngine& ort, int capacity)
    : engine_(std::move(engine)),
      session_(ort.session().session()),
      memoryInfo_(ort.memoryInfo()),
      batchTiles_(takesBatches(session_) ? capacity : 1),
      input_(static_cast<size_t>(batchTiles_) * kInputPerTile) {}

const float* GainModel::run(int count, std::mutex& mutex) {
    if (count != count_) {
        const std::array<int64_t, 5> shape = {count, 2, 4, 16, 16};
        // The tensor wraps input_ without copying, so later runs see new values written there.
        inputValue_ = Ort::Value::CreateTensor<float>(memoryInfo_, input_.data(), count * kInputPerTile,
                                                      shape.data(), shape.size());
        // A null output makes the runtime allocate one that fits the new count.
        outputValue_ = Ort::Value{nullptr};
        count_ = count;
    }
    const bool made = !outputValue_;
    {
        std::lock_guard lock(mutex);
        session_.Run(runOptions_, kInputNames.data(), &inputValue_, 1, kOutputNames.data(), &outputValue_, 1);
    }
    if (made) {
        const Ort::TensorTypeAndShapeInfo info = outputValue_.GetTensorTypeAndShapeInfo();
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
            // Dropped so that a later run cannot reuse it and skip these checks.
            outputValue_ = Ort::Value{nullptr};
            throw std::runtime_error("the model's output is not a 32-bit float tensor");
        }
        // For 32 tiles, 32768 output values give a stride of 1024.
        gainStride_ = info.GetElementCount() / static_cast<size_t>(count);
        // One gain per bin is read: a shorter output would be read out of bounds.
        if (gainStride_ < static_cast<size_t>(kGainsPerTile)) {
            outputValue_ = Ort::Value{nullptr};
            throw std::runtime_error("the model gave " + std::to_string(gainStride_) + " gains, " +
                                     std::to_string(kGainsPerTile) + " needed");
        }
    }
    // Points into outputValue_, so the next run overwrites or replaces these gains.
    return outputValue_.GetTensorData<float>();
}

}  // namespace tsr::decoders::nntransform3d
