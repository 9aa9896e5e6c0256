#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Running a user's .vpy script through vspipe (TSR_VSPIPE) into a Y4M file.
namespace tsr::test {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool haveVspipe() { return std::filesystem::exists(TSR_VSPIPE); }

// Writes `script` into `dir`, runs it and returns vspipe's error output ("" on success); the Y4M
// output is dir/out.y4m.
inline std::string runVspipe(const std::filesystem::path& dir, const std::string& script) {
    const std::filesystem::path file = dir / "script.vpy";
    std::ofstream(file) << script;
    const std::filesystem::path errors = dir / "stderr.txt";
    const std::string command = std::string("'") + TSR_VSPIPE + "' -c y4m '" + file.string() + "' '" +
                                (dir / "out.y4m").string() + "' 2>'" + errors.string() + "'";
    if (std::system(command.c_str()) == 0) return "";
    const std::string text = readFile(errors);
    return text.empty() ? "vspipe failed" : text;
}

}  // namespace tsr::test
