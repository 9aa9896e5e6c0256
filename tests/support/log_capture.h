/*
 * Registers a static callback with the library and stores what it delivers in two parallel
 * vectors, level and text at the same index, which find matches by exact level and substring.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::test {

// Collects the library's log lines while it lives.
class LogCapture {
public:
    explicit LogCapture(int level = TSR_LOG_DEBUG) {
        tsr_set_log_level(level);
        tsr_set_log_callback(&LogCapture::collect, this);
    }
    ~LogCapture() {
        // Resets to no callback and the INFO level, not to whatever was set before construction,
        // so nested captures would not hand back to the outer one.
        tsr_set_log_callback(nullptr, nullptr);
        tsr_set_log_level(TSR_LOG_INFO);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Lines logged at `level` that contain `text`.
    std::vector<std::string> find(int level, const std::string& text) const {
        std::vector<std::string> found;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (levels_[i] == level && lines_[i].find(text) != std::string::npos) found.push_back(lines_[i]);
        return found;
    }

private:
    static void collect(tsr_log_level level, uint32_t, const char* message, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        self->levels_.push_back(level);
        // Copies the text into a std::string, so the stored line does not depend on the message
        // pointer after the callback returns.
        self->lines_.push_back(message);
    }
    std::vector<int> levels_;
    std::vector<std::string> lines_;
};

}  // namespace tsr::test
