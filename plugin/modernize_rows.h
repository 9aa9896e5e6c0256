#pragma once
#include "VapourSynth4.h"
#include "colour_kernels.h"
#include "modernize_plan.h"

namespace modernize {

// Runs the frame plan over every row of `src` (three planes, the input format) into `dst` (the
// output format, same size), in 32-bit float.
void convertFrame(const FramePlan& plan, const colourkernels::Kernels& kernels, const VSFrame* src, VSFrame* dst,
                  const VSAPI* api);

}  // namespace modernize
