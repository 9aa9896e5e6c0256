/*
 * Copies a caller's C options record into the library's own SessionOptions, and gives backend
 * codes the names used in reports. Integer flags become booleans, with any nonzero value counting
 * as true.
 */
#include "nn/session_options.h"

namespace tsr::nn {

SessionOptions mapOrtOpts(const tsr_nn_session_opts* opts, int32_t backend) {
    SessionOptions options;
    options.backend = backend;
    // The backend is set before this return, so a null record still carries it.
    if (!opts) return options;
    options.device = opts->device;
    options.graphOptimizations = opts->graph_optimizations != 0;
    options.memoryPattern = opts->memory_pattern != 0;
    options.interOpThreads = opts->inter_op_threads;
    options.intraOpThreads = opts->intra_op_threads;
    // Null leaves the option unset, which differs from an empty string; the copy does not depend
    // on the caller's buffer.
    if (opts->cache_dir) options.cacheDir = std::string(opts->cache_dir);
    options.precision = opts->precision;
    return options;
}

const char* backendName(int32_t backend) {
    switch (backend) {
        case TSR_NN_ORT_AUTO: return "auto";
        case TSR_NN_CPU: return "CPU";
        case TSR_NN_CUDA: return "CUDA";
        case TSR_NN_TENSORRT: return "TensorRT";
        case TSR_NN_COREML_EP: return "CoreML";
        case TSR_NN_DIRECTML: return "DirectML";
        case TSR_NN_MIGRAPHX: return "MIGraphX";
        default: return "unknown";
    }
}

}  // namespace tsr::nn
