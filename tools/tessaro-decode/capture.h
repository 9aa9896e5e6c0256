#pragma once
#include "arguments.h"
#include "handles.h"

namespace tsr::cli {

// Opens INPUT (composite, or a Y/C pair with --chroma) with its declarations and adds every
// --extra-source. Throws Failure with the library's message.
Video openCapture(const Arguments& args);

// The capture's info record. Throws Failure.
tsr_video_info captureInfo(const tsr_video* video);

// Throws Failure, "flag: ..." when the capture has no frame `frame`.
void requireFrame(const char* flag, int64_t frame, const tsr_video_info& info);

}  // namespace tsr::cli
