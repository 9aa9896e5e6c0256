#pragma once
#include <cstdint>

#include "api/decoder_handle.h"
#include "output/component_frame.h"

namespace tsr::api {

// Converts a component frame to the committed pixel format and fills the frame's planes, size,
// 4:4:0 row map and chroma identification. A conversion error gives TSR_E_INTERNAL.
tsr_status convertComponentFrame(const tsr_decoder& decoder, const output::ComponentFrame& component, tsr_frame& frame);

// Stores the chroma clicks of a decode as output-coordinate spans of the frame, and the
// thresholds the click repair used.
void recordChromaClicks(tsr_decoder& decoder, const output::ComponentFrame& component, int64_t frameIndex);

}  // namespace tsr::api
