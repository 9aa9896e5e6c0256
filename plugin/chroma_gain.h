#pragma once
#include <optional>
#include <string>

#include "VapourSynth4.h"
#include "colour_kernels.h"
#include "resizeuv.h"

// The chroma gain of amplify_chroma on 32-bit float frames, and the internal filter that applies it.
namespace chromagain {

// Whether the frame's primaries are of the analog era (or unknown); false with the message if not.
bool checkAnalogPrimaries(const VSMap* props, std::string& error, const VSAPI* api);

// A new frame sharing the source's luma plane and properties, with both chroma planes × gain; null
// when no frame could be allocated.
VSFrame* scaleChroma(const VSFrame* src, float gain, colourkernels::ScaleRow scaleRow, VSCore* core,
                     const VSAPI* api);

// `node` (consumed) converted to 32-bit float YUV of its own subsampling (4:4:4 for RGB), with
// `matrix` when given, then amplified. Null with `error` set on failure; `conversionFailed` tells
// whether the conversion (rather than the gain filter) failed.
VSNode* buildGainChain(VSPlugin* resize, VSNode* node, std::optional<int> matrix, float gain,
                       const resizeuv::Options& options, bool& conversionFailed, std::string& error, VSCore* core,
                       const VSAPI* api);

}  // namespace chromagain
