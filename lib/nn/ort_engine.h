#pragma once
#include <memory>

#include "nn/inference_engine.h"
#include "nn/ort_session.h"

namespace tsr::nn {

// The inference engine over an ONNX Runtime session. Runs wrap the caller's buffers without copying
// and hold no lock: the runtime's session runs are thread-safe.
class OrtEngine final : public InferenceEngine {
public:
    explicit OrtEngine(std::shared_ptr<OrtSession> session);

    std::unique_ptr<RunResult> run(const std::vector<TensorSpec>& inputs,
                                   const std::vector<std::string>& outputNames) override;
    int32_t activeBackend() const override { return session_->activeBackend(); }
    std::vector<std::string> inputNames() const override { return inputNames_; }
    std::vector<std::string> outputNames() const override { return outputNames_; }

    // For decoders that run the session with their own tensors.
    OrtSession& session() { return *session_; }
    const Ort::MemoryInfo& memoryInfo() const { return memoryInfo_; }

private:
    std::shared_ptr<OrtSession> session_;
    Ort::MemoryInfo memoryInfo_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
};

}  // namespace tsr::nn
