#include <cstring>

#include "tessaro/tessaro.h"

extern "C" {

tsr_status tsr_init(void) { return TSR_OK; }

// Releases the inference environment once neural decoders exist; nothing else is global.
void tsr_shutdown(void) {}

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
    return 0;
}

}  // extern "C"
