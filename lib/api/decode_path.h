#pragma once
#include <cstdint>

#include "api/decoder_handle.h"

namespace tsr::api {

// Decodes one frame on instance `worker`, whose mutex the caller holds, into a new frame. A read
// error of a capture gives TSR_E_IO with the reader's text. May throw std::bad_alloc.
tsr_status decodeFrameLocked(tsr_decoder& decoder, int32_t worker, int64_t frameIndex, tsr_frame** out);

}  // namespace tsr::api
