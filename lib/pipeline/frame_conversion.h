#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "output/component_frame.h"
#include "pipeline/decoder_handle.h"

namespace tsr::pipeline {

// Converts a component frame to the committed pixel format and fills the frame's planes, size,
// 4:4:0 row map and chroma identification. A conversion error gives TSR_E_INTERNAL.
tsr_status convertComponentFrame(const tsr_decoder& decoder, const output::ComponentFrame& component, tsr_frame& frame);

// Checks caller planes for tsr_decode_frame_into against the committed pixel format: count, null
// pointers, alignment and strides, each with its own message (entry names the caller).
tsr_status checkPlaneTargets(const tsr_decoder& decoder, void* const* planes, const ptrdiff_t* strides,
                             int32_t planeCount, const std::string& entry);

// Converts a component frame into caller planes that checkPlaneTargets accepted.
tsr_status convertComponentInto(const tsr_decoder& decoder, const output::ComponentFrame& component,
                                void* const* planes, const ptrdiff_t* strides);

// Stores the chroma clicks of a decode as output-coordinate spans of the frame, and the
// thresholds the click repair used.
void recordChromaClicks(tsr_decoder& decoder, const output::ComponentFrame& component, int64_t frameIndex);

}  // namespace tsr::pipeline
