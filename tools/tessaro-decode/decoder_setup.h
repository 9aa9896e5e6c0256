#pragma once
#include <cstdint>
#include <optional>

#include "arguments.h"
#include "handles.h"

namespace tsr::cli {

// What differs between the decoders the tool builds from one command line: the stream's, the
// snapshot's (another pixel format, one thread) and --info's (geometry and dropouts only).
struct DecoderRequest {
    int32_t kind = TSR_DEC_AUTO;
    int32_t outputFormat = TSR_PIXEL_YUV444P16;
    std::optional<int32_t> threads;
    bool skipInapplicable = false;  // leave out options the kind does not take instead of failing
};

// Creates the decoder, sets every option and the dropout settings, and commits it. Throws
// Failure naming the option at fault, or with the library's message.
Decoder createDecoder(tsr_video* video, const Arguments& args, const DecoderRequest& request);

// --output-format, else yuv444p16, or yuv440p16 for SECAM, which decodes to 4:4:0 or luma only.
int32_t outputFormatFor(const Arguments& args, const tsr_video_info& info);

tsr_decoder_output_info outputInfo(const tsr_decoder* decoder);

}  // namespace tsr::cli
