#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tessaro/tessaro.h"

namespace tsr::nn {

// What the library keeps of a tsr_nn_session_opts record.
struct SessionOptions {
    int32_t backend = TSR_NN_ORT_AUTO;
    int32_t device = 0;
    bool graphOptimizations = true;
    bool memoryPattern = true;
    int32_t interOpThreads = 0;
    int32_t intraOpThreads = 1;
    std::optional<std::string> cacheDir;  // none: the default directory; empty: no caching
    int32_t precision = TSR_NN_FP32;
};

// The record (or the defaults when it is null) with the backend already resolved by the caller.
SessionOptions mapOrtOpts(const tsr_nn_session_opts* opts, int32_t backend);

// "auto", "CPU", "CUDA", "TensorRT", "CoreML", "DirectML", "MIGraphX" for 10..16, else "unknown".
const char* backendName(int32_t backend);

}  // namespace tsr::nn
