#include "pipeline/frame_pool.h"

#include <utility>

#include "pipeline/decoder_handle.h"

namespace tsr::pipeline {

FramePool::FramePool(size_t capacity) : capacity_(capacity) { spares_.reserve(capacity); }

std::unique_ptr<tsr_frame> FramePool::take() {
    std::unique_ptr<tsr_frame> spare;
    {
        std::lock_guard lock(mutex_);
        if (!spares_.empty()) {
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    // Only the sample buffers carry over; every other member starts as in a new frame.
    auto frame = std::make_unique<tsr_frame>();
    if (spare) {
        frame->samples.swap(spare->samples);
        frame->planes.swap(spare->planes);
    }
    frame->pool = shared_from_this();
    return frame;
}

void FramePool::giveBack(std::unique_ptr<tsr_frame> frame) noexcept {
    // A spare holding its pool would keep the pool, and so itself, alive for ever.
    frame->pool.reset();
    std::lock_guard lock(mutex_);
    // The room was reserved, so keeping a spare allocates nothing.
    if (spares_.size() < capacity_) spares_.push_back(std::move(frame));
}

}  // namespace tsr::pipeline
