#pragma once
#include <cstdint>

namespace tsr::nn {

// Keeps the runtime library and the provider libraries of a CUDA, TensorRT or MIGraphX session
// loaded for the life of the process (sessions on other providers need nothing). Libraries that
// are not loaded stay unloaded.
void pinProviderLibraries(int32_t backend);

}  // namespace tsr::nn
