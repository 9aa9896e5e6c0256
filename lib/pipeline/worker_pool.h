#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tsr::pipeline {

// Hands the decoder instances of one handle (and their scratch buffers) to decoding threads: any
// free one, waiting only while all are busy. The instance returned last goes out first, so its
// buffers are likely still in cache. Acquiring and releasing allocate nothing.
class WorkerPool {
public:
    explicit WorkerPool(int32_t count);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Holds one instance until it goes out of scope.
    class Lease {
    public:
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.release(index_); }
        int32_t index() const { return index_; }

    private:
        friend class WorkerPool;
        Lease(WorkerPool& pool, int32_t index) : pool_(pool), index_(index) {}
        WorkerPool& pool_;
        int32_t index_;
    };

    // Blocks until an instance is free; the pool must hold at least one. `preferred` (when free)
    // is taken before the others: a thread decoding neighbouring frames keeps its instance.
    Lease acquire(int32_t preferred = -1);
    int32_t size() const { return count_; }

private:
    void release(int32_t index);

    const int32_t count_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<int32_t> free_;  // a stack: the most recently returned on top
};

}  // namespace tsr::pipeline
