#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nn/ort_api.h"
#include "nn/session_options.h"

namespace tsr::nn {

// One runtime session on the provider chosen from its options, in the shared environment.
class OrtSession {
public:
    // Throw std::runtime_error: "provider attach failed: ...", "Ort::Session create: ...".
    OrtSession(const std::string& path, const SessionOptions& options);
    OrtSession(const void* data, size_t size, const SessionOptions& options);

    Ort::Session& session() { return session_; }
    int32_t activeBackend() const { return activeBackend_; }
    const std::vector<std::string>& inputNames() const { return inputNames_; }
    const std::vector<std::string>& outputNames() const { return outputNames_; }

    // Runtime options from ours, the engine cache set up and a provider attached (its code goes to
    // activeBackend). modelKey is the model path, or empty for a model from memory.
    static Ort::SessionOptions prepareSessionOptions(const SessionOptions& options, const std::string& modelKey,
                                                     int32_t& activeBackend);

private:
    void finish();

    // Declared first so that it outlives the session.
    std::shared_ptr<Ort::Env> env_;
    int32_t activeBackend_ = TSR_NN_CPU;
    Ort::Session session_{nullptr};
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
};

// Thread counts, optimisation level and memory pattern as the options ask.
void applyRuntimeOptions(const SessionOptions& options, Ort::SessionOptions& runtime);

}  // namespace tsr::nn
