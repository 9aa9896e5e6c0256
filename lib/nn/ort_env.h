#pragma once
#include <memory>

#include "nn/ort_api.h"

namespace tsr::nn {

// The one runtime environment of the process, logging through the library's sink.
class OrtEnvSingleton {
public:
    // Opens the runtime and creates the environment on first use; throws when the runtime is missing.
    // Sessions keep their share, so a shutdown while models are alive waits for them to go.
    static std::shared_ptr<Ort::Env> get();
    // Forgets the environment (tsr_shutdown); the next get makes a new one.
    static void shutdown();
};

// The runtime's logger: severities verbose 0 .. fatal 4 become library levels 0, 1, 2, 3, 3.
void ortLogSink(void* param, OrtLoggingLevel severity, const char* category, const char* logid,
                const char* codeLocation, const char* message);
int libraryLevelOf(int severity);

}  // namespace tsr::nn
