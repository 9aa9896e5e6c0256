/*
 * Publishes one process-wide pointer to a caller-owned byte and polls that byte atomically; while
 * the pointer is null, nothing counts as cancelled.
 */
#include "metadata/read_cancel.h"

#include <atomic>

namespace tsr::metadata {
namespace {
std::atomic<const uint8_t*> gFlag{nullptr};
}

void setReadCancelFlag(const uint8_t* flag) { gFlag.store(flag, std::memory_order_release); }

bool readCancelRequested() {
    const uint8_t* flag = gFlag.load(std::memory_order_acquire);
    return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0;
}

}  // namespace tsr::metadata
