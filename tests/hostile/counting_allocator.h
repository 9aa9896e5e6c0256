#pragma once
#include <cstddef>
#include <cstdint>

// The test program replaces the global operator new and delete, so that every C++ allocation of
// the library is counted: live and peak bytes, and an allocation that can be made to fail.
namespace tsr::test::allocations {

// Restarts the peak at the bytes live now.
void resetPeak();
size_t liveBytes();
size_t peakBytes();

// The n-th allocation of at least `minimumBytes` from now on (1-based) throws std::bad_alloc;
// 0 switches failing off. Requests beyond the machine are large ones.
void failAllocation(int64_t n, size_t minimumBytes = 1024);
// Whether the allocation set to fail was reached.
bool failureReached();

}  // namespace tsr::test::allocations
