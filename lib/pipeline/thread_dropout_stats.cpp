/*
 * Keeps the dropout figures of each decoding thread in a short list searched by thread id, with
 * the handle's newest figures beside it as the fallback.
 */
#include "pipeline/thread_dropout_stats.h"

#include <algorithm>

namespace tsr::pipeline {

void ThreadDropoutStats::record(const tsr_dropout_stats& stats) {
    last_ = stats;
    const uint64_t decode = ++decodes_;
    const std::thread::id self = std::this_thread::get_id();
    auto entry = std::find_if(threads_.begin(), threads_.end(), [&](const Entry& e) { return e.thread == self; });
    if (entry == threads_.end()) {
        if (threads_.size() < kThreads) {
            threads_.push_back({self, decode, stats});
            return;
        }
        // The list is full, so the entry with the lowest decode number gives up its place.
        entry = std::min_element(threads_.begin(), threads_.end(),
                                 [](const Entry& a, const Entry& b) { return a.decode < b.decode; });
    }
    *entry = {self, decode, stats};
}

tsr_dropout_stats ThreadDropoutStats::forCallingThread() const {
    const std::thread::id self = std::this_thread::get_id();
    const auto entry = std::find_if(threads_.begin(), threads_.end(), [&](const Entry& e) { return e.thread == self; });
    // A thread whose entry was replaced also gets last_, until it records again.
    return entry == threads_.end() ? last_ : entry->stats;
}

}  // namespace tsr::pipeline
