#pragma once
#include <cstdint>
#include <thread>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::pipeline {

// The dropout statistics of the last decode of one handle, and of the last decode each thread
// made on it, so that a thread asking after its own decode gets its own frame's figures while
// other threads decode. Not locked: the handle's statistics mutex guards it.
class ThreadDropoutStats {
public:
    // Threads remembered at most; a new thread beyond them replaces the one that decoded longest ago.
    static constexpr size_t kThreads = 64;

    void record(const tsr_dropout_stats& stats);
    // The calling thread's last decode, or the handle's when this thread has made none.
    tsr_dropout_stats forCallingThread() const;

private:
    struct Entry {
        std::thread::id thread;
        uint64_t decode;  // the handle's decode count when this thread's figures were recorded
        tsr_dropout_stats stats;
    };
    std::vector<Entry> threads_;
    tsr_dropout_stats last_{};
    uint64_t decodes_ = 0;
};

}  // namespace tsr::pipeline
