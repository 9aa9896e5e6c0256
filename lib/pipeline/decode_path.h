#pragma once
#include <cstdint>

#include "output/component_frame.h"
#include "pipeline/decoder_handle.h"

namespace tsr::pipeline {

// Decodes one frame on instance `worker`, which the caller has leased, into that worker's scratch
// frame, which *out points to until the worker's next decode. Records the decode's dropout
// statistics and chroma clicks. A read error of a capture gives TSR_E_IO with the reader's text.
// May throw std::bad_alloc.
tsr_status decodeComponentLocked(tsr_decoder& decoder, int32_t worker, int64_t frameIndex,
                                 const output::ComponentFrame** out);

// The same, converted into a new frame.
tsr_status decodeFrameLocked(tsr_decoder& decoder, int32_t worker, int64_t frameIndex, tsr_frame** out);

}  // namespace tsr::pipeline
