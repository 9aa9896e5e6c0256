#pragma once
#include <cstdint>
#include <vector>

#include "metadata/core.h"
#include "pipeline/decoder_handle.h"

namespace tsr::pipeline {

// The committed output window that dropout runs are translated into.
struct SpanGeometry {
    int32_t activeVideoStart = 0;
    int32_t activeWidth = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t firstActiveFrameLine = 0;
    int32_t leftPadding = 0;
    int32_t topPadding = 0;
    int32_t fieldWidth = 0;
};

SpanGeometry spanGeometry(const tsr_decoder& decoder);

// Appends the field's metadata dropouts that fall inside the output window, in output coordinates.
void appendFieldSpans(const metadata::Field& field, const SpanGeometry& geometry, int32_t mode,
                      std::vector<tsr_dropout_span>& spans);

// The metadata dropouts of the frame plus the chroma clicks of its last decode, sorted by row and
// first sample. A read error of the capture gives TSR_E_IO with the reader's text.
tsr_status collectSpans(tsr_decoder& decoder, int64_t frameIndex, int32_t mode, std::vector<tsr_dropout_span>& spans);

}  // namespace tsr::pipeline
