#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pipeline/decoder_handle.h"
#include "base/guard.h"
#include "nn/builtin_models.h"
#include "nn/ort_engine.h"
#include "nn/provider_select.h"
#include "nn/session_options.h"

using tsr::detail::guarded;
using tsr::detail::set_error;

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Compiled CoreML models are folders; a trailing slash does not change what the path names.
bool isCoreMlArtifact(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return endsWith(path, ".mlpackage") || endsWith(path, ".mlmodelc");
}

int32_t requestedBackend(const tsr_nn_session_opts* opts) { return opts ? opts->backend : TSR_NN_AUTO; }

// Builds the engine, turning every failure into the entry point's load error.
template <typename MakeSession>
tsr_status loadModel(const std::string& entry, tsr_nn_model** out, MakeSession&& makeSession) {
    return guarded(entry, [&] {
        std::unique_ptr<tsr_nn_model> model;
        try {
            model = std::make_unique<tsr_nn_model>();
            model->engine = std::make_shared<tsr::nn::OrtEngine>(makeSession());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            return set_error(TSR_E_NN_MODEL_LOAD, entry + ": " + e.what());
        }
        *out = model.release();
        return TSR_OK;
    });
}

}  // namespace

extern "C" {

void tsr_nn_session_opts_default(tsr_nn_session_opts* opts) {
    if (!opts) return;
    *opts = tsr_nn_session_opts{};
    opts->backend = TSR_NN_AUTO;
    opts->graph_optimizations = 1;
    opts->memory_pattern = 1;
    opts->intra_op_threads = 1;
    opts->precision = TSR_NN_FP32;
}

tsr_status tsr_nn_model_load_from_file(const char* path, const tsr_nn_session_opts* opts, tsr_nn_model** out) {
    if (out) *out = nullptr;
    if (!path || !out) return set_error(TSR_E_INVALID_ARG, "tsr_nn_model_load_from_file: null argument");
    std::string file;
    try {
        file = tsr::nn::resolveModelPath(path);
    } catch (const std::invalid_argument& e) {
        return set_error(TSR_E_INVALID_ARG, std::string("tsr_nn_model_load_from_file: ") + e.what());
    } catch (const std::runtime_error& e) {
        return set_error(TSR_E_FILE_NOT_FOUND, std::string("tsr_nn_model_load_from_file: ") + e.what());
    }
    int32_t backend = requestedBackend(opts);
    if (backend == TSR_NN_AUTO) backend = isCoreMlArtifact(file) ? TSR_NN_COREML : TSR_NN_ORT_AUTO;
    if (backend == TSR_NN_COREML)
        return set_error(TSR_E_NN_BACKEND_UNAVAILABLE,
                         "tsr_nn_model_load_from_file: native CoreML backend not built (requires a macOS build "
                         "with with_coreml enabled)");
    const tsr::nn::SessionOptions options = tsr::nn::mapOrtOpts(opts, backend);
    return loadModel("tsr_nn_model_load_from_file", out,
                     [&] { return std::make_shared<tsr::nn::OrtSession>(file, options); });
}

tsr_status tsr_nn_model_load_from_memory(const void* data, size_t size, const tsr_nn_session_opts* opts,
                                         tsr_nn_model** out) {
    if (out) *out = nullptr;
    if (!data || size == 0 || !out)
        return set_error(TSR_E_INVALID_ARG, "tsr_nn_model_load_from_memory: null or empty argument");
    int32_t backend = requestedBackend(opts);
    if (backend == TSR_NN_COREML)
        return set_error(TSR_E_INVALID_ARG,
                         "tsr_nn_model_load_from_memory: TSR_NN_COREML requires an on-disk artifact; use "
                         "tsr_nn_model_load_from_file");
    if (backend == TSR_NN_AUTO) backend = TSR_NN_ORT_AUTO;
    const tsr::nn::SessionOptions options = tsr::nn::mapOrtOpts(opts, backend);
    return loadModel("tsr_nn_model_load_from_memory", out,
                     [&] { return std::make_shared<tsr::nn::OrtSession>(data, size, options); });
}

void tsr_nn_model_free(tsr_nn_model* model) { delete model; }

tsr_status tsr_nn_model_get_active_backend(const tsr_nn_model* model, int32_t* backend) {
    if (!model || !backend || !model->engine)
        return set_error(TSR_E_INVALID_ARG, "tsr_nn_model_get_active_backend: null argument");
    *backend = model->engine->activeBackend();
    return TSR_OK;
}

int tsr_nn_backend_is_available(int32_t backend) {
    if (backend == TSR_NN_AUTO) return 1;
    if (backend == TSR_NN_COREML) return 0;
    return tsr::nn::providerIsAvailable(backend) ? 1 : 0;
}

}  // extern "C"
