#pragma once
// The runtime's own C++ wrapper classes. The build defines ORT_API_MANUAL_INIT everywhere, so no
// code touches the runtime before ensureRuntime (nn/ort_runtime.h) has opened it.
#include <onnxruntime_cxx_api.h>
