/*
 * Builds a runtime session from a model file or from memory. Both constructors take the
 * environment, prepare options with a provider chain, create the session and end in finish. The
 * backend recorded while the providers are attached decides which provider libraries are pinned
 * afterwards.
 */
#include "nn/ort_session.h"

#include <stdexcept>

#include "nn/engine_cache.h"
#include "nn/ort_env.h"
#include "nn/provider_pinning.h"
#include "nn/provider_select.h"

namespace tsr::nn {

void applyRuntimeOptions(const SessionOptions& options, Ort::SessionOptions& runtime) {
    // Zero or a negative count leaves the runtime's own default in place.
    if (options.intraOpThreads > 0) runtime.SetIntraOpNumThreads(options.intraOpThreads);
    if (options.interOpThreads > 0) runtime.SetInterOpNumThreads(options.interOpThreads);
    // Decoders run a model from each of their threads, so the runtime's own threads would only
    // spin between runs on cores the decoders need.
    runtime.AddConfigEntry("session.intra_op.allow_spinning", "0");
    runtime.AddConfigEntry("session.inter_op.allow_spinning", "0");
    runtime.SetGraphOptimizationLevel(options.graphOptimizations ? ORT_ENABLE_ALL : ORT_DISABLE_ALL);
    if (!options.memoryPattern) runtime.DisableMemPattern();
}

Ort::SessionOptions OrtSession::prepareSessionOptions(const SessionOptions& options, const std::string& modelKey,
                                                      int32_t& activeBackend) {
    // Called for its effect, with the result dropped: the API must be set up before
    // Ort::SessionOptions is constructed on the next line.
    OrtEnvSingleton::get();
    Ort::SessionOptions runtime;
    applyRuntimeOptions(options, runtime);
    // An unusable cache folder comes back as an empty directory, so it does not make the
    // preparation fail.
    const EngineCacheConfig cache = resolveEngineCache(options.cacheDir, modelKey);
    std::string report;
    // The chain starts from the requested backend. If attaching fails, the report becomes the
    // exception text and no session is created.
    if (!attachProviderChain(runtime, buildAutoChain(options.backend), cache, options.precision, activeBackend,
                             report))
        throw std::runtime_error("provider attach failed: " + report);
    return runtime;
}

OrtSession::OrtSession(const std::string& path, const SessionOptions& options) : env_(OrtEnvSingleton::get()) {
    const Ort::SessionOptions runtime = prepareSessionOptions(options, path, activeBackend_);
    // Only the creation is wrapped, so its errors carry this prefix while provider errors from the
    // preparation keep their own.
    try {
        session_ = Ort::Session(*env_, path.c_str(), runtime);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Ort::Session create: ") + e.what());
    }
    finish();
}

OrtSession::OrtSession(const void* data, size_t size, const SessionOptions& options) : env_(OrtEnvSingleton::get()) {
    // A model in memory has no path, so its cache key is empty.
    const Ort::SessionOptions runtime = prepareSessionOptions(options, "", activeBackend_);
    try {
        session_ = Ort::Session(*env_, data, size, runtime);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Ort::Session create from memory: ") + e.what());
    }
    finish();
}

// Runs last in both constructors, because it needs the chosen backend and a live session. Keeping
// the names here spares later callers from asking the runtime.
void OrtSession::finish() {
    pinProviderLibraries(activeBackend_);
    inputNames_ = session_.GetInputNames();
    outputNames_ = session_.GetOutputNames();
}

}  // namespace tsr::nn
