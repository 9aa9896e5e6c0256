/*
 * Measures a run against a steady clock and shows it on the status line. update is throttled by
 * next_, the earliest time for another line, while finish prints regardless of it and closes the
 * status. In Off mode neither prints anything.
 */
#include "progress.h"

#include <cstdio>
#include <string>

#include "console.h"

namespace tsr::cli {

namespace {

std::string hoursMinutesSeconds(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 becomes 60 and prints "1:00" rather
    // than "0:60". 3725 seconds print "1:02:05".
    const auto s = static_cast<int64_t>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return text;
}

// `final` gives the elapsed time instead of the time left.
std::string line(int64_t done, int64_t total, double seconds, bool final) {
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    char text[96];
    // The percentage is cut, not rounded: 999 of 1000 shows 99%, so 100% means done. An empty run
    // counts as 100%, which avoids dividing by zero.
    std::snprintf(text, sizeof text, "%lld/%lld frames (%d%%), %.1f frames/s", static_cast<long long>(done),
                  static_cast<long long>(total), total > 0 ? static_cast<int>(done * 100 / total) : 100, rate);
    std::string result = text;
    if (final) return result + ", " + hoursMinutesSeconds(seconds) + " elapsed";
    // Without a rate there is nothing to divide by, so the time left is omitted.
    if (rate <= 0.0) return result;
    return result + ", " + hoursMinutesSeconds(static_cast<double>(total - done) / rate) + " left";
}

}  // namespace

Progress::Progress(int64_t total, Mode mode)
    : total_(total), mode_(mode), start_(Clock::now()), next_(start_ + std::chrono::milliseconds(250)) {}

void Progress::update(int64_t done) {
    if (mode_ == Mode::Off) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    // Counted from now rather than from the old deadline, so a slow frame is not followed by a
    // burst of overdue lines.
    next_ = now + (mode_ == Mode::InPlace ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000));
    const double seconds = std::chrono::duration<double>(now - start_).count();
    console::status(line(done, total_, seconds, false), mode_ == Mode::InPlace);
}

void Progress::finish(int64_t done) {
    if (mode_ == Mode::Off) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    console::status(line(done, total_, seconds, true), mode_ == Mode::InPlace);
    console::endStatus();
}

}  // namespace tsr::cli
