#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What decoders see of a neural network: tensors in, tensors out, nothing of the runtime.
namespace tsr::nn {

// One input: the caller's floats, kept alive for the call and never copied. An empty name feeds
// the model's input at the same position.
struct TensorSpec {
    const float* data = nullptr;
    std::vector<int64_t> shape;
    std::string name;
};

// The outputs of one run; the pointers stay valid while the result lives.
class RunResult {
public:
    virtual ~RunResult() = default;
    virtual size_t count() const = 0;
    virtual const float* data(size_t index) const = 0;
    virtual std::vector<int64_t> shape(size_t index) const = 0;
};

// Shared by every decoder a model is given to; run may be called from several threads at once.
class InferenceEngine {
public:
    virtual ~InferenceEngine() = default;
    // An empty list of output names asks for every output. Throws std::runtime_error.
    virtual std::unique_ptr<RunResult> run(const std::vector<TensorSpec>& inputs,
                                           const std::vector<std::string>& outputNames) = 0;
    virtual int32_t activeBackend() const = 0;  // tsr_nn_backend
    virtual std::vector<std::string> inputNames() const = 0;
    virtual std::vector<std::string> outputNames() const = 0;
};

}  // namespace tsr::nn
