#pragma once
#include <string>

// ONNX Runtime is opened on first use, not linked: the rest of the library works on a machine
// without it, and a missing runtime becomes an error message instead of a failed program start.
namespace tsr::nn {

// Opens libonnxruntime.so.1 (through the library's run path, then the loader's usual search) once
// and points the C++ wrapper classes at its API. Throws std::runtime_error saying what to fix.
void ensureRuntime();
// ensureRuntime without the exception.
bool runtimeAvailable();
// The file of the loaded runtime library, or empty before a successful ensureRuntime.
std::string runtimeLibraryPath();

}  // namespace tsr::nn
