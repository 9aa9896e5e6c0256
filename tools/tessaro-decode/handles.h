#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "tessaro/tessaro.h"

namespace tsr::cli {

struct VideoFree {
    void operator()(tsr_video* video) const { tsr_video_free(video); }
};
struct DecoderFree {
    void operator()(tsr_decoder* decoder) const { tsr_decoder_free(decoder); }
};
struct FrameFree {
    void operator()(tsr_frame* frame) const { tsr_frame_free(frame); }
};
struct SpansFree {
    void operator()(tsr_dropout_span* spans) const { tsr_dropout_spans_free(spans); }
};

using Video = std::unique_ptr<tsr_video, VideoFree>;
using Decoder = std::unique_ptr<tsr_decoder, DecoderFree>;
using Frame = std::unique_ptr<tsr_frame, FrameFree>;
using Spans = std::unique_ptr<tsr_dropout_span, SpansFree>;

// A failure the tool reports and exits on; the text says what was being done and why.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws "doing: " + the calling thread's last library error.
[[noreturn]] inline void failWithLibraryError(const std::string& doing) {
    throw Failure(doing + ": " + tsr_last_error());
}

}  // namespace tsr::cli
