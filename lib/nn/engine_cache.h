#pragma once
#include <optional>
#include <string>

namespace tsr::nn {

// Where TensorRT and MIGraphX keep the engines they build; an empty directory means no caching.
struct EngineCacheConfig {
    std::string directory;
    std::string modelKey;  // the model path, empty for models loaded from memory
};

// $XDG_CACHE_HOME/tessaro, else $HOME/.cache/tessaro, else /tmp/tessaro-cache (unset and empty
// variables alike are skipped).
std::string defaultCacheDir();

// The directory to use, created with its parents: the default when none is given, no caching for
// an empty text. A directory that cannot be created is logged as a warning and turns caching off.
EngineCacheConfig resolveEngineCache(const std::optional<std::string>& cacheDir, std::string modelKey);

// Creates the directory with its parents; on failure logs the warning items given and returns false.
bool createCacheDir(const std::string& directory, const char* what, const char* consequence);

}  // namespace tsr::nn
