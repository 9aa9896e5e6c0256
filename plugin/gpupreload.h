#pragma once

// A hook run once before the first model is loaded on a GPU provider, for builds that must load
// GPU runtime libraries (CUDA, cuDNN, TensorRT) ahead of the inference runtime.
namespace gpupreload {

void ensureLoaded();

}  // namespace gpupreload
