/*
 * Runs a session on the caller's buffers and hands back the outputs as an owning result. For each
 * run the inputs are wrapped as runtime tensors, names are filled in from the model where the
 * caller gave none, and the outputs are checked before anyone sees them. The model's names are
 * read once at construction and not changed later, so concurrent runs share them without a lock.
 */
#include "nn/ort_engine.h"

#include <stdexcept>

namespace tsr::nn {

namespace {

// Owns the runtime's output values; every one is checked to be a float tensor up front.
class OrtRunResult final : public RunResult {
public:
    explicit OrtRunResult(std::vector<Ort::Value> values) : values_(std::move(values)) {
        // IsTensor is tested first because the element type can only be asked of a tensor.
        // Checking here lets data() hand out float pointers without testing the type again.
        for (size_t i = 0; i < values_.size(); ++i)
            if (!values_[i].IsTensor() ||
                values_[i].GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                throw std::runtime_error("model output " + std::to_string(i) + " is not a 32-bit float tensor");
    }
    size_t count() const override { return values_.size(); }
    // An index past the end throws std::out_of_range. The pointer belongs to the stored value and
    // dies with this result.
    const float* data(size_t index) const override { return values_.at(index).GetTensorData<float>(); }
    std::vector<int64_t> shape(size_t index) const override {
        return values_.at(index).GetTensorTypeAndShapeInfo().GetShape();
    }

private:
    std::vector<Ort::Value> values_;
};

size_t elementCount(const std::vector<int64_t>& shape) {
    // Starting at 1 gives an empty shape one element, as a scalar needs. {1, 3, 4} gives 12, and a
    // zero dimension gives 0.
    size_t count = 1;
    for (int64_t dimension : shape) {
        // Cast to size_t, a negative dimension would become a huge count.
        if (dimension < 0) throw std::runtime_error("input tensor shape has a negative dimension");
        count *= static_cast<size_t>(dimension);
    }
    return count;
}

}  // namespace

// The names are read through session_, not the parameter, which has been moved from by then. This
// relies on session_ being declared first in the class.
OrtEngine::OrtEngine(std::shared_ptr<OrtSession> session)
    : session_(std::move(session)),
      memoryInfo_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)),
      inputNames_(session_->inputNames()),
      outputNames_(session_->outputNames()) {}

std::unique_ptr<RunResult> OrtEngine::run(const std::vector<TensorSpec>& inputs,
                                          const std::vector<std::string>& outputNames) {
    std::vector<Ort::Value> values;
    std::vector<const char*> names;
    values.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const TensorSpec& input = inputs[i];
        // The runtime only reads inputs, so the caller's buffer is wrapped as it is.
        values.push_back(Ort::Value::CreateTensor<float>(memoryInfo_, const_cast<float*>(input.data),
                                                         elementCount(input.shape), input.shape.data(),
                                                         input.shape.size()));
        // The input's own name wins, then the model's name at that position; an input beyond the
        // model's list gets an empty name. The pointers refer to strings in inputs or inputNames_,
        // which outlive the call.
        names.push_back(!input.name.empty() ? input.name.c_str()
                        : i < inputNames_.size() ? inputNames_[i].c_str()
                                                 : "");
    }
    const std::vector<std::string>& wanted = outputNames.empty() ? outputNames_ : outputNames;
    std::vector<const char*> outputs;
    for (const std::string& name : wanted) outputs.push_back(name.c_str());
    // The results come back in the order of the requested names, so index i of the result belongs
    // to name i.
    return std::make_unique<OrtRunResult>(session_->session().Run(Ort::RunOptions{nullptr}, names.data(),
                                                                  values.data(), values.size(), outputs.data(),
                                                                  outputs.size()));
}

}  // namespace tsr::nn
