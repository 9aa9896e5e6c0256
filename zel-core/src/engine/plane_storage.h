#pragma once
#include <cstddef>

// Storage of planes. Large blocks freed by a thread are kept for that thread's next request of
// the same size: a frame's planes come back in the same sizes every frame, and handing them to
// the system and back costs a page fault per 4 KiB, several milliseconds per frame.
namespace zel {

inline constexpr size_t kPlaneAlignment = 64;

void* AcquirePlaneStorage(size_t bytes);
void ReleasePlaneStorage(void* block, size_t bytes) noexcept;

}  // namespace zel
