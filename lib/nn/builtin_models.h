#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tsr::nn {

// Models that ship with the library are named "builtin:NAME" wherever a model path is taken.
inline constexpr std::string_view kBuiltinPrefix = "builtin:";

// The shipped models' names, in order.
std::vector<std::string> builtinModelNames();

// Where shipped models are looked for, in order: the "tessaro-models" folder beside the module
// that holds the library (installed), then the source tree's models folder (build tree).
std::vector<std::string> builtinModelDirs();

// The file a model path names: "builtin:NAME" becomes the shipped model's file, any other path is
// returned as it is. Throws std::invalid_argument for an unknown name (the message lists the
// names) and std::runtime_error when the model is not installed (it lists the folders searched).
std::string resolveModelPath(std::string_view path);

}  // namespace tsr::nn
