#include "gpupreload.h"

#include <mutex>

namespace gpupreload {
namespace {

// This build relies on the runtime's own loading of provider libraries: nothing to preload.
void preloadAll() {}

}  // namespace

void ensureLoaded() {
    static std::once_flag once;
    std::call_once(once, preloadAll);
}

}  // namespace gpupreload
