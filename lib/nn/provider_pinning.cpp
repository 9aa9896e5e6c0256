/*
 * Re-opens the ONNX Runtime library and the provider libraries a GPU backend uses, with flags that
 * keep them in the process until it ends. A backend code maps to a list of library names, and a
 * mutex-guarded set shared by all calls lets each library be handled at most once.
 */
#include "nn/provider_pinning.h"

#include <dlfcn.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nn/ort_runtime.h"
#include "tessaro/tessaro.h"

namespace tsr::nn {

namespace {

std::vector<const char*> providerLibraries(int32_t backend) {
    switch (backend) {
        case TSR_NN_CUDA: return {"libonnxruntime_providers_cuda.so", "libonnxruntime_providers_shared.so"};
        case TSR_NN_TENSORRT:
            return {"libonnxruntime_providers_tensorrt.so", "libonnxruntime_providers_cuda.so",
                    "libonnxruntime_providers_shared.so"};
        case TSR_NN_MIGRAPHX: return {"libonnxruntime_providers_migraphx.so", "libonnxruntime_providers_shared.so"};
        default: return {};
    }
}

// Opening a loaded library again without unloading rights keeps it for good.
bool pin(const std::string& name) {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace

void pinProviderLibraries(int32_t backend) {
    const std::vector<const char*> libraries = providerLibraries(backend);
    if (libraries.empty()) return;
    static std::mutex pinMutex;
    static std::set<std::string> pinned;
    std::lock_guard lock(pinMutex);
    const std::string runtime = runtimeLibraryPath();
    std::string directory;
    if (!runtime.empty()) {
        if (pinned.insert(runtime).second) pin(runtime);
        const size_t slash = runtime.find_last_of('/');
        // A runtime at /opt/ort/libonnxruntime.so gives /opt/ort, where the provider libraries are
        // looked for first; with no directory the loop goes by bare name.
        if (slash != std::string::npos) directory = runtime.substr(0, slash);
    }
    for (const char* name : libraries) {
        if (!pinned.insert(name).second) continue;
        if (directory.empty() || !pin(directory + "/" + name)) pin(name);
    }
}

}  // namespace tsr::nn
