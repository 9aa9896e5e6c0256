#pragma once
#include <chrono>
#include <cstdint>

namespace tsr::cli {

// The progress line: frames done, frames per second and the time left, at most a few times a
// second on a terminal (in place) and once a second elsewhere.
class Progress {
public:
    enum class Mode { Off, InPlace, Lines };

    Progress(int64_t total, Mode mode);
    // Called after each written frame; cheap when nothing is due.
    void update(int64_t done);
    // The closing line, with the elapsed time.
    void finish(int64_t done);

private:
    using Clock = std::chrono::steady_clock;
    int64_t total_;
    Mode mode_;
    Clock::time_point start_;
    Clock::time_point next_;
};

}  // namespace tsr::cli
