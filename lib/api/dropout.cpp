/*
 * Sets dropout handling, reports its statistics, and returns the dropouts of a frame either as a
 * list of spans or as a painted mask frame. Both queries follow one path: checkQuery validates the
 * state and mode, collectSpans fills a vector, and the result is then copied to a malloc array or
 * drawn by paintSpans. They need a committed decoder, while the settings can be replaced before or
 * after commit. Settings and statistics share statsMutex.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/guard.h"
#include "pipeline/decoder_handle.h"
#include "pipeline/dropout_detection.h"

using tsr::detail::guarded;
using tsr::detail::set_error;

namespace {

// The checks both span queries share, after their null checks.
tsr_status checkQuery(const tsr_decoder& decoder, int32_t mode, const std::string& entry) {
    // Unlike checkDecodable for picture decoding, this does not look at the resolved kind, so a
    // decoder of kind TSR_DEC_NONE passes.
    if (!decoder.committed) return set_error(TSR_E_INVALID_ARG, entry + ": tsr_decoder_commit not called");
    if (mode != TSR_DROPOUT_DETECT_EXACT && mode != TSR_DROPOUT_DETECT_OVERCORRECT)
        return set_error(TSR_E_INVALID_ARG, entry + ": unknown detect mode");
    return TSR_OK;
}

// Marks the spans in a one-plane frame of the output size.
template <typename Sample, typename Allocator>
void paintSpans(const std::vector<tsr_dropout_span>& spans, int32_t width, int32_t height, Sample mark,
                std::vector<Sample, Allocator>& plane) {
    // The whole plane is zeroed first, so samples outside the spans read as 0 and a frame without
    // dropouts gives a black mask.
    plane.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Sample{0});
    for (const tsr_dropout_span& span : spans) {
        if (span.row < 0 || span.row >= height) continue;
        // The end is exclusive and both ends are clipped to the row. With width 10, a span from -3
        // to 4 marks samples 0 to 3, and one from 8 to 15 marks 8 and 9. A span wholly outside
        // leaves first at or past end, so the loop does not run.
        const int32_t first = std::max(span.first_sample, 0);
        const int32_t end = std::min(span.end_sample, width);
        Sample* row = plane.data() + static_cast<size_t>(span.row) * static_cast<size_t>(width);
        for (int32_t x = first; x < end; ++x) row[x] = mark;
    }
}

}  // namespace

extern "C" {

tsr_status tsr_decoder_set_dropout(tsr_decoder* decoder, const tsr_dropout_settings* settings) {
    if (!decoder || !settings) return set_error(TSR_E_INVALID_ARG, "tsr_decoder_set_dropout: null argument");
    std::lock_guard lock(decoder->statsMutex);
    // The struct is replaced as a whole under the lock; there is no merging with earlier settings.
    // The flag records that the caller has supplied some.
    decoder->dropoutSettings = *settings;
    decoder->dropoutSet = true;
    return TSR_OK;
}

tsr_status tsr_decoder_get_last_dropout_stats(const tsr_decoder* decoder, tsr_dropout_stats* out) {
    if (!decoder || !out) return set_error(TSR_E_INVALID_ARG, "tsr_decoder_get_last_dropout_stats: null argument");
    // The copy is made while the mutex is held, so the caller gets a snapshot that later decodes
    // do not alter.
    std::lock_guard lock(decoder->statsMutex);
    *out = decoder->dropoutStats.forCallingThread();
    return TSR_OK;
}

tsr_status tsr_decoder_get_dropout_spans(tsr_decoder* decoder, int64_t frame_index, int32_t mode,
                                         tsr_dropout_span** out, int64_t* count) {
    const std::string entry = "tsr_decoder_get_dropout_spans";
    if (!decoder || !out || !count) return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument");
    *out = nullptr;
    *count = 0;
    if (const tsr_status status = checkQuery(*decoder, mode, entry); status != TSR_OK) return status;
    return guarded(entry, [&] {
        std::vector<tsr_dropout_span> spans;
        if (const tsr_status status = tsr::pipeline::collectSpans(*decoder, frame_index, mode, spans); status != TSR_OK)
            return status;
        // No dropouts is a success with a null array and a count of 0. Returning here also avoids
        // malloc(0), which may return null and would then be reported as out of memory.
        if (spans.empty()) return TSR_OK;
        // Plain malloc, so that tsr_dropout_spans_free can release it from any caller.
        auto* array = static_cast<tsr_dropout_span*>(std::malloc(spans.size() * sizeof(tsr_dropout_span)));
        if (!array) return set_error(TSR_E_OOM, entry + ": out of memory");
        std::memcpy(array, spans.data(), spans.size() * sizeof(tsr_dropout_span));
        *out = array;
        *count = static_cast<int64_t>(spans.size());
        return TSR_OK;
    });
}

// Must be paired with the malloc above; free accepts the null array of an empty result.
void tsr_dropout_spans_free(tsr_dropout_span* spans) { std::free(spans); }

tsr_status tsr_decode_dropout_mask(tsr_decoder* decoder, int64_t frame_index, int32_t mode, tsr_frame** out) {
    const std::string entry = "tsr_decode_dropout_mask";
    if (!decoder || !out) return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument");
    *out = nullptr;
    if (const tsr_status status = checkQuery(*decoder, mode, entry); status != TSR_OK) return status;
    return guarded(entry, [&] {
        std::vector<tsr_dropout_span> spans;
        if (const tsr_status status = tsr::pipeline::collectSpans(*decoder, frame_index, mode, spans); status != TSR_OK)
            return status;
        const int32_t width = decoder->writer.outputWidth();
        const int32_t height = decoder->writer.outputHeight();
        // Tested before painting, because paintSpans casts both to size_t and a negative size
        // would become a huge allocation.
        if (width <= 0 || height <= 0) return set_error(TSR_E_INTERNAL, entry + ": invalid output geometry");

        // Owned by the unique_ptr until the last step, so an early exit or exception frees it. Its
        // pool is never set, so tsr_frame_free deletes it and does not recycle it.
        auto mask = std::make_unique<tsr_frame>();
        // The mask follows the decoder's sample type: float output gives marks of 1.0 and integer
        // output marks of 65535. The buffers differ too, planes[0] for float and samples for
        // 16-bit, because the plane accessors read them from there.
        mask->pixelFormat = tsr::pipeline::isFloatFormat(decoder->pixelFormat) ? TSR_PIXEL_GRAYS : TSR_PIXEL_GRAY16;
        if (mask->pixelFormat == TSR_PIXEL_GRAYS)
            paintSpans(spans, width, height, 1.0f, mask->planes[0]);
        else
            paintSpans(spans, width, height, uint16_t{65535}, mask->samples);
        mask->planeWidth = width;
        mask->planeHeight = height;
        mask->info = {mask->pixelFormat, width, height, 1, frame_index};
        *out = mask.release();
        return TSR_OK;
    });
}

}  // extern "C"
