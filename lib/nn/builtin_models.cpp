/*
 * Turns a "builtin:NAME" model path into a file on disk. The name is looked up in a constant
 * table, then the file is searched for in the folder beside the library's module and in the source
 * tree, and the first regular file wins. Nothing is cached, so each call looks at the disk again.
 */
#include "nn/builtin_models.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace tsr::nn {
namespace {

// Name, file. The names say which decoder each model serves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kModels{{
    {"luma_sep", "luma_sep.onnx"},
    {"color_cnn", "color_cnn.onnx"},
    {"nntransform3d", "nntransform3d.onnx"},
}};

constexpr std::string_view kInstalledFolder = "tessaro-models";

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    // The separator depends on the text gathered so far, so none comes before the first item:
    // {"a", "b"} gives "a, b".
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The folder of the library's own module: libtessaro.so, or a program that links its objects.
std::filesystem::path moduleDir() {
    Dl_info info{};
    // The function passes its own address, so dladdr reports the module this code was linked into,
    // not the main program as such.
    if (dladdr(reinterpret_cast<const void*>(&moduleDir), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    // Resolves symbolic links, so a linked library leads to the folder of the real file. On
    // failure the empty path tells builtinModelDirs to leave this folder out.
    const auto module = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path{} : module.parent_path();
}

}  // namespace

std::vector<std::string> builtinModelNames() {
    std::vector<std::string> names;
    for (const auto& [name, file] : kModels) names.emplace_back(name);
    return names;
}

std::vector<std::string> builtinModelDirs() {
    std::vector<std::string> dirs;
    if (const auto dir = moduleDir(); !dir.empty()) dirs.push_back((dir / kInstalledFolder).string());
    dirs.emplace_back(TSR_SOURCE_MODELS_DIR);
    return dirs;
}

std::string resolveModelPath(std::string_view path) {
    // Ordinary paths are not checked for existence here; opening them is left to the caller.
    if (!path.starts_with(kBuiltinPrefix)) return std::string(path);
    const std::string_view name = path.substr(kBuiltinPrefix.size());
    for (const auto& [known, file] : kModels) {
        if (name != known) continue;
        const std::vector<std::string> dirs = builtinModelDirs();
        for (const std::string& dir : dirs) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / file;
            // The overload with an error code turns an unreadable folder into a miss, so the
            // search goes on to the next one.
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        }
        // Reached only for a known name whose file is in none of the folders; it ends the search,
        // so the unknown-name error below is not used.
        throw std::runtime_error("built-in model '" + std::string(name) + "' is not installed (looked for " +
                                 std::string(file) + " in " + joined(dirs) + ")");
    }
    throw std::invalid_argument("unknown built-in model '" + std::string(name) +
                                "'; the built-in models are " + joined(builtinModelNames()));
}

}  // namespace tsr::nn
