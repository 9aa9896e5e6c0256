/*
 * Opens ONNX Runtime at run time and connects the C++ wrappers to it. The load runs once per
 * process and records either the library's path or an error text; ensureRuntime turns that text
 * into an exception on each call, and the other two functions build on it. A failed load is
 * therefore not retried.
 */
#include "nn/ort_runtime.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "nn/ort_api.h"

namespace tsr::nn {

namespace {

struct RuntimeState {
    std::once_flag once;
    std::string error;  // set when the load failed
    std::string path;
};

RuntimeState& state() {
    // Built on first use, so it is ready even when called during another file's static
    // initialisation.
    static RuntimeState s;
    return s;
}

const char* dlerrorText() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

void load(RuntimeState& s) {
    // Opened for good: sessions and provider libraries refer to it until the process ends. The
    // loader's search (library path, then this library's run path) goes first, so a user's runtime wins.
    constexpr int kFlags = RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE;
    void* handle = dlopen("libonnxruntime.so.1", kFlags);
    if (!handle) {
        // Saved before the second dlopen, which would replace the loader's message. The final
        // error thus explains why the normal search failed.
        const std::string searched = dlerrorText();
        handle = dlopen(TSR_ONNXRUNTIME_LIBRARY_DIR "/libonnxruntime.so.1", kFlags);
        if (!handle) {
            // Stored rather than thrown: an exception leaving call_once would leave the flag unset
            // and make the next call load again.
            s.error = "ONNX Runtime is not available (" + searched +
                      "); run scripts/setup.sh or put libonnxruntime.so.1 (1.29 or newer) on the library path";
            return;
        }
    }
    using GetApiBase = const OrtApiBase* (*)();
    auto getApiBase = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
    Dl_info info{};
    // The library was opened by bare name, so the address of one of its functions is used to learn
    // which file the loader picked.
    if (getApiBase && dladdr(reinterpret_cast<void*>(getApiBase), &info) && info.dli_fname) s.path = info.dli_fname;
    const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
    // GetApi returns null when the runtime is too old to offer the requested version.
    const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
    if (!api) {
        s.error = std::string("ONNX Runtime ") + (base ? base->GetVersionString() : "of unknown version") + " at " +
                  (s.path.empty() ? "libonnxruntime.so.1" : s.path) + " is older than the API " +
                  std::to_string(ORT_API_VERSION) + " this library was built for; install a newer one";
        // Cleared after the message has used it, so a rejected runtime leaves no path behind.
        s.path.clear();
        return;
    }
    Ort::InitApi(api);
}

}  // namespace

void ensureRuntime() {
    RuntimeState& s = state();
    std::call_once(s.once, [&] { load(s); });
    if (!s.error.empty()) throw std::runtime_error(s.error);
}

bool runtimeAvailable() {
    try {
        ensureRuntime();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string runtimeLibraryPath() {
    // Asking for the path may itself open the runtime.
    return runtimeAvailable() ? state().path : std::string();
}

}  // namespace tsr::nn
