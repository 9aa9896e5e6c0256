#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "tessaro/tessaro.h"

namespace tsr::log {

bool isEnabled(int level);
void emit(int level, uint32_t flags, const std::string& message);
void setSink(tsr_log_callback callback, void* userData);
void installStderrSink();
void setMinLevel(int level);
int minLevel();

// Collects one message from pieces joined by a separator and emits it when destroyed.
// An inactive stream formats nothing, so disabled logging costs one comparison.
class Stream {
public:
    Stream(int level, bool fail);
    ~Stream();
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&&) = delete;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Replaces the text put between pieces (a single blank to begin with).
    Stream& separator(std::string text) {
        separator_ = std::move(text);
        return *this;
    }
    bool active() const { return active_; }

    template <typename T>
    Stream& operator<<(const T& item) {
        if (active_) {
            if (!first_) buffer_ << separator_;
            first_ = false;
            buffer_ << item;
        }
        return *this;
    }

private:
    std::ostringstream buffer_;
    std::string separator_ = " ";
    int level_;
    bool first_ = true;
    bool active_;
    bool fail_;
};

Stream debug();
Stream info();
Stream warn();
Stream error();
// Logs at ERROR and also records the message as the thread's last error.
Stream fail();

}  // namespace tsr::log
