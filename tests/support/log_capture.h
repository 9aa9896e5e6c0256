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

    // Lines logged at `level`, in order.
    std::vector<std::string> at(int level) const { return find(level, ""); }

    // Lines logged at `level` that contain `text`.
    std::vector<std::string> find(int level, const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (levels_[i] == level && lines_[i].find(text) != std::string::npos) found.push_back(lines_[i]);
        return found;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        levels_.clear();
        lines_.clear();
    }

private:
    static void collect(tsr_log_level level, uint32_t, const char* message, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard lock(self->mutex_);
        self->levels_.push_back(level);
        self->lines_.push_back(message);
    }

    int previousLevel_;
    mutable std::mutex mutex_;
    std::vector<int> levels_;
    std::vector<std::string> lines_;
};

}  // namespace tsr::test
