/*
 * Answers how complete a capture is: whether a frame decodes from fallback fields, how many such
 * frames a decoder has counted, and how many fields the file and its sidecar hold.
 */
#include "capture/capture_completeness.h"

#include <string>

#include "pipeline/decoder_handle.h"
#include "base/guard.h"
#include "decoders/fallback_frames.h"

namespace tsr::capture {
namespace {

bool isFallbackIn(const tsr_video_source& capture, int64_t frameIndex) {
    // Frame indexes start at 0 here but frame numbers at 1, so index 0 asks about frame 1. An
    // empty chroma source, as composite captures have, yields false.
    return capture.source && capture.metadata &&
           decoders::isFallbackFrame(*capture.source, *capture.metadata, static_cast<int32_t>(frameIndex + 1));
}

}  // namespace

bool isFallbackFrame(const tsr_video& video, int64_t frameIndex) {
    return isFallbackIn(video.primary, frameIndex) || isFallbackIn(video.chroma, frameIndex);
}

}  // namespace tsr::capture

extern "C" {

tsr_status tsr_decoder_get_fallback_frame_count(const tsr_decoder* decoder, int64_t* count) {
    if (!decoder || !count)
        return tsr::detail::set_error(TSR_E_INVALID_ARG, "tessaro: tsr_decoder_get_fallback_frame_count: null argument");
    *count = decoder->fallbackFrames.load();
    return TSR_OK;
}

tsr_status tsr_video_get_field_counts(const tsr_video* video, int64_t* in_file, int64_t* in_sidecar) {
    const std::string label = "tsr_video_get_field_counts";
    if (!video || !video->primary.source || !video->primary.metadata || !in_file || !in_sidecar)
        return tsr::detail::set_error(TSR_E_INVALID_ARG, label + ": null argument");
    *in_file = video->primary.source->getNumberOfAvailableFields();
    *in_sidecar = video->primary.metadata->getNumberOfFields();
    return TSR_OK;
}

}  // extern "C"
