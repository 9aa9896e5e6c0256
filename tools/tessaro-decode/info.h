#pragma once
#include <cstdio>

#include "arguments.h"
#include "handles.h"

namespace tsr::cli {

// --info: the capture's geometry, system, frame count and output size, and the dropouts in the
// active picture of the frames --start and --length select, written to `out`. Throws Failure.
void printInfo(std::FILE* out, tsr_video* video, const Arguments& args, const tsr_video_info& info,
               bool showProgress);

}  // namespace tsr::cli
