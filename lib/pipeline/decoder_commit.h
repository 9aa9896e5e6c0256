#pragma once
#include "pipeline/decoder_handle.h"

namespace tsr::pipeline {

// Validates the options, fixes the output window and format and builds one decoder instance per
// worker. On failure the handle stays open and the last error says why; may throw.
tsr_status commitDecoder(tsr_decoder& decoder);

}  // namespace tsr::pipeline
