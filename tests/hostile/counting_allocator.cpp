/*
 * Replaces the global new and delete with versions that keep live and peak byte counts and can
 * throw on a chosen allocation. Each form of new goes through allocate, which puts the size in
 * front of the block, and each delete through release, which reads it back. The counters are
 * atomics shared by all threads.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tsr::test::allocations {
namespace {

// Each block carries its size in front, kept at the alignment operator new promises.
constexpr size_t kHeader = alignof(std::max_align_t);

std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
std::atomic<int64_t> gCountdown{0};
std::atomic<size_t> gMinimum{0};
std::atomic<bool> gReached{false};

void* allocate(size_t size) {
    // Smaller requests don't use up the countdown. With n = 3 the third large one takes it from 1
    // to 0 and throws; at 0 or below failing is off.
    if (size >= gMinimum.load(std::memory_order_relaxed) && gCountdown.load(std::memory_order_relaxed) > 0 &&
        gCountdown.fetch_sub(1) == 1) {
        gReached = true;
        throw std::bad_alloc();
    }
    // Uses malloc, since new would call back into this function.
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const size_t live = gLive.fetch_add(size) + size;
    size_t peak = gPeak.load();
    // A failed exchange reloads peak, so the loop needs no body.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return block + kHeader;
}

void release(void* pointer) noexcept {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    gLive.fetch_sub(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

}  // namespace

void resetPeak() { gPeak = gLive.load(); }
size_t liveBytes() { return gLive; }
size_t peakBytes() { return gPeak; }

void failAllocation(int64_t n, size_t minimumBytes) {
    gReached = false;
    gMinimum = minimumBytes;
    // Armed last, once the flag and the minimum are in place.
    gCountdown = n;
}

bool failureReached() { return gReached; }

}  // namespace tsr::test::allocations

void* operator new(size_t size) { return tsr::test::allocations::allocate(size); }
void* operator new[](size_t size) { return tsr::test::allocations::allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return tsr::test::allocations::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { tsr::test::allocations::release(pointer); }
void operator delete[](void* pointer) noexcept { tsr::test::allocations::release(pointer); }
void operator delete(void* pointer, size_t) noexcept { tsr::test::allocations::release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { tsr::test::allocations::release(pointer); }
