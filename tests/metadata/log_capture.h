/*
 * Turns the library's log callback into a list that tests can compare: the constructor sets the
 * debug level and registers the object as the callback's context, the callback appends under a
 * mutex, and the readers hand out copies.
 */
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::test {

struct LogLine {
    int level;
    std::string message;
    bool operator==(const LogLine&) const = default;
};

// Collects every message logged while it lives, at all levels, and restores silence afterwards.
class LogCapture {
public:
    LogCapture() {
        previousLevel_ = tsr_get_log_level();
        tsr_set_log_level(TSR_LOG_DEBUG);
        tsr_set_log_callback(&LogCapture::callback, this);
    }
    ~LogCapture() {
        tsr_set_log_callback(nullptr, nullptr);
        tsr_set_log_level(previousLevel_);
    }
    // The registered callback holds this object's address, so a copy would receive no messages.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Messages at one level only, in order.
    std::vector<std::string> at(int level) const {
        std::vector<std::string> result;
        // lines() returns a copy made under the lock, so no lock is held while filtering.
        for (const LogLine& line : lines())
            if (line.level == level) result.push_back(line.message);
        return result;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    static void callback(tsr_log_level level, uint32_t, const char* message, void* self) {
        auto* capture = static_cast<LogCapture*>(self);
        std::lock_guard lock(capture->mutex_);
        // The text is copied into a std::string, so the list does not depend on the logger's
        // buffer.
        capture->lines_.push_back({level, message});
    }

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    int previousLevel_;
};

}  // namespace tsr::test
