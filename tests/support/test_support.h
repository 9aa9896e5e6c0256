#pragma once
#include <filesystem>
#include <random>
#include <string>

namespace tsr::test {

// Real captures live beside the project, not in it; tests that use them skip when absent.
inline std::filesystem::path capturesDir() { return TSR_CAPTURES_DIR; }
inline bool haveCaptures() { return std::filesystem::is_directory(capturesDir()); }

// A scratch folder removed when the test ends.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tessaro-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace tsr::test
