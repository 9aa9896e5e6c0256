#include "engine/plane_storage.h"

#include <algorithm>
#include <new>
#include <vector>

namespace zel {
namespace {

constexpr std::align_val_t kAlignment{kPlaneAlignment};
constexpr size_t kSmallestKept = 64 * 1024;          // smaller blocks stay with the ordinary allocator
constexpr size_t kMostKeptBytes = 64 * 1024 * 1024;  // per thread: about two frames' planes

struct Block {
    void* pointer;
    size_t bytes;
};

// Set once this thread's cache is destroyed: planes freed later (static ones at exit) go straight
// back to the system.
thread_local bool tCacheGone = false;

// Freed blocks of one thread, oldest first; returned to the system when the thread ends.
class ThreadCache {
public:
    ~ThreadCache() {
        tCacheGone = true;
        for (const Block& block : blocks_) ::operator delete(block.pointer, kAlignment);
    }

    void* take(size_t bytes) {
        const auto it = std::find_if(blocks_.rbegin(), blocks_.rend(), [&](const Block& b) { return b.bytes == bytes; });
        if (it == blocks_.rend()) return nullptr;
        void* pointer = it->pointer;
        kept_ -= bytes;
        blocks_.erase(std::next(it).base());
        return pointer;
    }

    bool keep(void* pointer, size_t bytes) noexcept {
        if (bytes > kMostKeptBytes) return false;
        try {
            blocks_.reserve(blocks_.size() + 1);
        } catch (...) {
            return false;
        }
        while (kept_ + bytes > kMostKeptBytes) {
            ::operator delete(blocks_.front().pointer, kAlignment);
            kept_ -= blocks_.front().bytes;
            blocks_.erase(blocks_.begin());
        }
        blocks_.push_back({pointer, bytes});
        kept_ += bytes;
        return true;
    }

private:
    std::vector<Block> blocks_;
    size_t kept_ = 0;
};

ThreadCache& cache() {
    thread_local ThreadCache instance;
    return instance;
}

}  // namespace

void* AcquirePlaneStorage(size_t bytes) {
    if (bytes >= kSmallestKept && !tCacheGone)
        if (void* pointer = cache().take(bytes)) return pointer;
    return ::operator new(bytes, kAlignment);
}

void ReleasePlaneStorage(void* block, size_t bytes) noexcept {
    if (!block) return;
    if (bytes >= kSmallestKept && !tCacheGone && cache().keep(block, bytes)) return;
    ::operator delete(block, kAlignment);
}

}  // namespace zel
