#pragma once
#include "arguments.h"
#include "handles.h"

namespace tsr::cli {

// Decodes one --snapshot frame with the stream's decoder and options into RGB (luma only for
// SECAM, whose 4:4:0 chroma the library leaves to the consumer) and writes it as an 8-bit PNG.
// Throws Failure.
void writeSnapshot(tsr_video* video, const Arguments& args, const tsr_video_info& info, const Snapshot& snapshot);

}  // namespace tsr::cli
