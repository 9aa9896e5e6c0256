/*
 * Chooses and creates the folder for cached engines. An unusable folder does not stop the caller:
 * it is logged, and the directory text is cleared, which means no caching.
 */
#include "nn/engine_cache.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/log.h"

namespace tsr::nn {

namespace {

const char* nonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::string defaultCacheDir() {
    if (const char* xdg = nonEmptyVariable("XDG_CACHE_HOME")) return std::string(xdg) + "/tessaro";
    if (const char* home = nonEmptyVariable("HOME")) return std::string(home) + "/.cache/tessaro";
    return "/tmp/tessaro-cache";
}

bool createCacheDir(const std::string& directory, const char* what, const char* consequence) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // create_directories also returns false when the folder already exists, so success is judged
    // by the error code and this test instead.
    if (!error && std::filesystem::is_directory(directory, error)) return true;
    // Without an error from either call the path is simply no directory, and the warning still
    // needs a message.
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    log::warn() << what << directory << ":" << error.message() << consequence;
    return false;
}

EngineCacheConfig resolveEngineCache(const std::optional<std::string>& cacheDir, std::string modelKey) {
    // An absent value takes the default, but a given empty text stays empty and skips the folder
    // creation below.
    EngineCacheConfig config{cacheDir.value_or(defaultCacheDir()), std::move(modelKey)};
    if (!config.directory.empty() &&
        !createCacheDir(config.directory, "tsr_nn: failed to create engine cache dir", "(caching disabled)"))
        config.directory.clear();
    return config;
}

}  // namespace tsr::nn
