#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

struct tsr_frame;

namespace tsr::pipeline {

// Frames a caller has freed, kept for the next decodes of the handle that made them: the planes of
// a new frame are fresh memory that the conversion would fault in page by page on every decode.
// Decodes take spare frames before making new ones, so no more frames exist at once than before.
// Its frames share it with their handle, so a frame freed after its handle still finds it.
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    explicit FramePool(size_t capacity);

    // A frame to convert into: the buffers of a spare frame when there is one, else a new frame.
    // Either way it comes back here when freed. May throw std::bad_alloc.
    std::unique_ptr<tsr_frame> take();
    // Keeps a freed frame as a spare while fewer than the capacity are kept; never throws.
    void giveBack(std::unique_ptr<tsr_frame> frame) noexcept;

private:
    size_t capacity_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<tsr_frame>> spares_;
};

}  // namespace tsr::pipeline
