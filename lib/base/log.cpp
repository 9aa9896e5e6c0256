/*
 * Filters log messages by level and hands them to one process-wide callback. A Stream gathers its
 * pieces and passes the finished text to emit when destroyed; emit checks the level and the sink's
 * presence through two atomics, then takes the shared lock to call the callback. setSink takes the
 * same lock exclusively, so it waits for callbacks in progress.
 */
#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "base/error_state.h"

namespace tsr::log {
namespace {

std::atomic<int> minimumLevel{TSR_LOG_INFO};
std::atomic<bool> sinkPresent{false};

struct Sink {
    std::shared_mutex lock;
    tsr_log_callback callback = nullptr;
    void* userData = nullptr;
};

// Lives until process exit so that logging from static destructors stays safe.
Sink& sink() {
    static Sink* instance = new Sink;
    return *instance;
}

void stderrSink(tsr_log_level level, uint32_t, const char* message, void*) {
    std::fprintf(stderr, "%s: %s\n", tsr_log_level_str(level), message);
}

}  // namespace

bool isEnabled(int level) {
    return level <= TSR_LOG_ERROR && sinkPresent.load(std::memory_order_relaxed) &&
           level >= minimumLevel.load(std::memory_order_relaxed);
}

void emit(int level, uint32_t flags, const std::string& message) {
    if (!isEnabled(level)) return;
    Sink& s = sink();
    std::shared_lock guard(s.lock);
    // A callback must not call setSink: this thread holds the shared lock that setSink needs
    // exclusively.
    if (s.callback) s.callback(static_cast<tsr_log_level>(level), flags, message.c_str(), s.userData);
}

void setSink(tsr_log_callback callback, void* userData) {
    Sink& s = sink();
    std::unique_lock guard(s.lock);
    s.callback = callback;
    s.userData = userData;
    sinkPresent.store(callback != nullptr, std::memory_order_relaxed);
}

void installStderrSink() { setSink(stderrSink, nullptr); }

void setMinLevel(int level) {
    if (level < TSR_LOG_DEBUG) level = TSR_LOG_DEBUG;
    if (level > TSR_LOG_OFF) level = TSR_LOG_OFF;
    minimumLevel.store(level, std::memory_order_relaxed);
}

int minLevel() { return minimumLevel.load(std::memory_order_relaxed); }

// A failing stream is active even with no sink or a higher minimum level, because its text must
// still become the last error.
Stream::Stream(int level, bool fail) : level_(level), active_(fail || isEnabled(level)), fail_(fail) {}

Stream::Stream(Stream&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      separator_(std::move(other.separator_)),
      level_(other.level_),
      first_(other.first_),
      active_(other.active_),
      fail_(other.fail_) {
    // Silences the moved-from stream, whose destructor would otherwise emit a second line.
    other.active_ = false;
}

Stream::~Stream() {
    if (!active_) return;
    try {
        std::string text = buffer_.str();
        // Recorded before emitting, so the text is kept even if the callback throws.
        if (fail_) detail::set_last_error(text);
        emit(level_, fail_ ? TSR_LOG_FLAG_LAST_ERROR : 0u, text);
    } catch (...) {
        // A log line is never worth terminating the process for.
    }
}

Stream debug() { return Stream(TSR_LOG_DEBUG, false); }
Stream info() { return Stream(TSR_LOG_INFO, false); }
Stream warn() { return Stream(TSR_LOG_WARN, false); }
Stream error() { return Stream(TSR_LOG_ERROR, false); }
Stream fail() { return Stream(TSR_LOG_ERROR, true); }

}  // namespace tsr::log
