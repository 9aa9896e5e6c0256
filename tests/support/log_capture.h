#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::test {

// Collects the library's log lines while it lives (from any thread) and then restores the
// previous level with no sink.
class LogCapture {
public:
    struct Line {
        int level;
        std::string text;
    };

    explicit LogCapture(int level = TSR_LOG_DEBUG) : previousLevel_(tsr_get_log_level()) {
        tsr_set_log_level(level);
        tsr_set_log_callback(&LogCapture::collect, this);
    }
    ~LogCapture() {
        tsr_set_log_callback(nullptr, nullptr);
        tsr_set_log_level(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line in the order logged.
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Lines logged at `level`, in order.
    std::vector<std::string> at(int level) const { return find(level, ""); }

    // Lines logged at `level` that contain `text`.
    std::vector<std::string> find(int level, const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const Line& line : lines_)
            if (line.level == level && line.text.find(text) != std::string::npos) found.push_back(line.text);
        return found;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    static void collect(tsr_log_level level, uint32_t, const char* message, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard lock(self->mutex_);
        self->lines_.push_back({level, message});
    }

    int previousLevel_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace tsr::test
