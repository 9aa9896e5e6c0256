#pragma once
#include <cstdint>

#include "capture/video_handle.h"

namespace tsr::capture {

// Whether frameIndex (0-based) of the capture decodes from blank fallback fields, in its
// composite or luma file or in its chroma file.
bool isFallbackFrame(const tsr_video& video, int64_t frameIndex);

}  // namespace tsr::capture
