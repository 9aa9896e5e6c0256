#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::test {

// Collects the library's log lines while it lives.
class LogCapture {
public:
    struct Line {
        int level;
        std::string text;
    };

    explicit LogCapture(int level = TSR_LOG_DEBUG) {
        tsr_set_log_level(level);
        tsr_set_log_callback(&LogCapture::collect, this);
    }
    ~LogCapture() {
        tsr_set_log_callback(nullptr, nullptr);
        tsr_set_log_level(TSR_LOG_INFO);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line in the order logged.
    const std::vector<Line>& lines() const { return lines_; }

    // Lines logged at `level` that contain `text`.
    std::vector<std::string> find(int level, const std::string& text) const {
        std::vector<std::string> found;
        for (const Line& line : lines_)
            if (line.level == level && line.text.find(text) != std::string::npos) found.push_back(line.text);
        return found;
    }

private:
    static void collect(tsr_log_level level, uint32_t, const char* message, void* user) {
        static_cast<LogCapture*>(user)->lines_.push_back({level, message});
    }
    std::vector<Line> lines_;
};

}  // namespace tsr::test
