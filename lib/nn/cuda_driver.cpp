/*
 * Decides whether CUDA can be used by opening its libraries. Driver candidates are tried in order,
 * then the PTX JIT compiler candidates, and both stages must succeed. The process-wide wrapper
 * runs this probe with fixed paths and keeps the answer.
 */
#include "nn/cuda_driver.h"

#include <dlfcn.h>

#include <mutex>

namespace tsr::nn {

namespace {

std::string loaderError() {
    // dlerror returns null when no error is pending, and a std::string must not be built from
    // null.
    const char* text = dlerror();
    return text ? text : "";
}

}  // namespace

CudaDriverState probeCudaDriver(const std::vector<std::string>& driverCandidates,
                                const std::vector<std::string>& jitCandidates) {
    std::string reason;
    bool driver = false;
    for (const std::string& candidate : driverCandidates) {
        // RTLD_GLOBAL offers the driver's symbols to libraries that are loaded later.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            reason = loaderError();
            continue;
        }
        Dl_info info{};
        void* cuInit = dlsym(handle, "cuInit");
        // The toolkit's link-time stub exports every symbol but fails every call.
        if (cuInit && dladdr(cuInit, &info) && info.dli_fname &&
            std::string(info.dli_fname).find("/stubs/") != std::string::npos) {
            // Copied before dlclose, since the file name belongs to the loader and may go away
            // with the library.
            reason = std::string("resolved to CUDA stub library: ") + info.dli_fname;
            dlclose(handle);
            continue;
        }
        driver = true;
        break;
    }
    if (!driver)
        return {false, reason.empty() ? "unable to locate libcuda.so.1" : "CUDA driver load failed: " + reason};

    // An earlier driver candidate may have failed before a later one opened; its text must not be
    // reported as a JIT compiler failure.
    reason.clear();
    for (const std::string& candidate : jitCandidates) {
        // The handle is dropped without dlclose, which keeps the library loaded.
        if (dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL)) return {true, ""};
        reason = loaderError();
    }
    return {false, reason.empty() ? "unable to locate libnvidia-ptxjitcompiler.so.1"
                                  : "CUDA PTX JIT compiler load failed: " + reason};
}

bool ensureCudaDriverLoaded(std::string& error) {
    // Initialised once even with concurrent callers. A failure is kept as well, so a driver
    // installed later is not noticed until the process restarts.
    static const CudaDriverState state = probeCudaDriver(
        {"/lib/x86_64-linux-gnu/libcuda.so.1", "/usr/lib/x86_64-linux-gnu/libcuda.so.1", "libcuda.so.1"},
        {"/lib/x86_64-linux-gnu/libnvidia-ptxjitcompiler.so.1", "/usr/lib/x86_64-linux-gnu/libnvidia-ptxjitcompiler.so.1",
         "libnvidia-ptxjitcompiler.so.1"});
    if (!state.ready) error = state.failure;
    return state.ready;
}

}  // namespace tsr::nn
