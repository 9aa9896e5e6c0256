#include "pipeline/worker_pool.h"

#include <algorithm>

namespace tsr::pipeline {

WorkerPool::WorkerPool(int32_t count) : count_(count) {
    free_.reserve(static_cast<size_t>(count));
    // Instance 0 on top: a single thread decodes on it, as it did before the pool.
    for (int32_t i = count - 1; i >= 0; --i) free_.push_back(i);
}

WorkerPool::Lease WorkerPool::acquire(int32_t preferred) {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !free_.empty(); });
    auto chosen = std::find(free_.begin(), free_.end(), preferred);
    if (chosen == free_.end()) chosen = free_.end() - 1;
    const int32_t index = *chosen;
    free_.erase(chosen);
    return Lease(*this, index);
}

void WorkerPool::release(int32_t index) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(index);
    }
    returned_.notify_one();
}

}  // namespace tsr::pipeline
