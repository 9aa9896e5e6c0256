/*
 * Keeps the process's runtime environment behind a mutex and routes the runtime's log messages
 * into the library's log. The first get opens the runtime, pins this module and only then creates
 * the environment; shutdown drops the shared reference, and holders of other references keep the
 * environment alive.
 */
#include "nn/ort_env.h"

#include <dlfcn.h>

#include <mutex>

#include "base/log.h"
#include "nn/ort_runtime.h"

namespace tsr::nn {

namespace {

std::mutex envMutex;
std::shared_ptr<Ort::Env> environment;

// The runtime's threads call back into this module until the process ends: never let it unload.
void pinSelfModule() {
    Dl_info info{};
    // The module is already loaded, so this open just marks it as not to be unloaded; the handle
    // is not needed.
    if (dladdr(reinterpret_cast<void*>(&pinSelfModule), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

int libraryLevelOf(int severity) {
    switch (severity) {
        case ORT_LOGGING_LEVEL_VERBOSE: return TSR_LOG_DEBUG;
        case ORT_LOGGING_LEVEL_INFO: return TSR_LOG_INFO;
        case ORT_LOGGING_LEVEL_WARNING: return TSR_LOG_WARN;
        case ORT_LOGGING_LEVEL_ERROR:
        case ORT_LOGGING_LEVEL_FATAL: return TSR_LOG_ERROR;
        default: return TSR_LOG_INFO;
    }
}

void ortLogSink(void*, OrtLoggingLevel severity, const char* category, const char* logid, const char* codeLocation,
                const char* message) {
    const int level = libraryLevelOf(severity);
    // Tested first so that a disabled level costs no formatting.
    if (!log::isEnabled(level)) return;
    log::Stream(level, false).separator("") << "onnxruntime [" << orEmpty(logid) << ":" << orEmpty(category) << " "
                                            << orEmpty(codeLocation) << "] " << orEmpty(message);
}

std::shared_ptr<Ort::Env> OrtEnvSingleton::get() {
    std::lock_guard lock(envMutex);
    if (!environment) {
        // Must come before Ort::Env, whose constructor calls through the API pointer set here. If
        // it throws, environment stays null and a later get tries again.
        ensureRuntime();
        pinSelfModule();
        environment = std::make_shared<Ort::Env>(ORT_LOGGING_LEVEL_WARNING, "tessaro", &ortLogSink, nullptr);
    }
    return environment;
}

void OrtEnvSingleton::shutdown() {
    // Declared outside the locked scope, so the environment, if this was its last owner, is
    // destroyed after the mutex is released.
    std::shared_ptr<Ort::Env> released;
    {
        std::lock_guard lock(envMutex);
        released.swap(environment);
    }
}

}  // namespace tsr::nn
