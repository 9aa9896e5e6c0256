#include <cstring>

#include "nn/ort_env.h"
#include "nn/ort_runtime.h"
#include "tessaro/tessaro.h"

extern "C" {

tsr_status tsr_init(void) { return TSR_OK; }

// The inference environment is the only global state; models still alive keep it until freed.
void tsr_shutdown(void) { tsr::nn::OrtEnvSingleton::shutdown(); }

const char* tsr_version_string(void) { return "0.2.0"; }

void tsr_version(int32_t* major, int32_t* minor, int32_t* patch) {
    if (major) *major = 0;
    if (minor) *minor = 2;
    if (patch) *patch = 0;
}

// Only what this build can really do is reported, so callers can rely on the answer.
int tsr_has_feature(const char* name) {
    if (!name) return 0;
    static const char* const built[] = {"fftw", "sqlite"};
    for (const char* feature : built)
        if (std::strcmp(name, feature) == 0) return 1;
    // Neural decoders need the runtime, which is opened on first use and may be missing.
    if (std::strcmp(name, "nn") == 0 || std::strcmp(name, "onnxruntime") == 0)
        return tsr::nn::runtimeAvailable() ? 1 : 0;
    return 0;
}

}  // extern "C"
