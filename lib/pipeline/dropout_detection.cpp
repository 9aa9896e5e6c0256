/*
 * Answers a query for one frame's dropouts by turning the runs in the capture's metadata into
 * spans of the committed output window. collectSpans loads the frame's two fields, takes the
 * window from the decoder's writer, lets appendFieldSpans translate each field, then merges in the
 * click spans that decoding left in the shared spanMap. Because the geometry comes from the
 * writer, the decoder has to be committed first.
 */
#include "pipeline/dropout_detection.h"

#include <algorithm>

#include "base/step.h"
#include "decoders/source_field.h"

using tsr::detail::readCapture;
using tsr::detail::set_error;

namespace tsr::pipeline {

SpanGeometry spanGeometry(const tsr_decoder& decoder) {
    const output::OutputWriter& writer = decoder.writer;
    const metadata::VideoParameters& params = writer.videoParameters();
    return {params.activeVideoStart,
            writer.activeWidth(),
            writer.outputWidth(),
            writer.outputHeight(),
            params.firstActiveFrameLine,
            writer.leftPadding(),
            writer.topPadding(),
            params.fieldWidth};
}

// Runs come from outside data: any line or sample number is possible, so the arithmetic is 64-bit.
void appendFieldSpans(const metadata::Field& field, const SpanGeometry& g, int32_t mode,
                      std::vector<tsr_dropout_span>& spans) {
    const metadata::DropOuts& runs = field.dropOuts;
    const int64_t activeEnd = int64_t{g.activeVideoStart} + g.activeWidth;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int64_t frameRow = 2 * int64_t{runs.fieldLine(i)} - (field.isFirstField ? 2 : 1);
        const int64_t row = frameRow - g.firstActiveFrameLine + g.topPadding;
        if (row < 0 || row >= g.outputHeight) continue;
        int64_t start = runs.startx(i);
        int64_t end = runs.endx(i);
        if (mode == TSR_DROPOUT_DETECT_OVERCORRECT) {
            // Widens the run by 24 samples on each side without leaving the field: 20..100 becomes
            // 0..124, and with a fieldWidth of 1135 an end of 1120 becomes 1135.
            start = start < 25 ? 0 : start - 24;
            end = end < int64_t{g.fieldWidth} - 24 ? end + 24 : g.fieldWidth;
        }
        start = std::max<int64_t>(start, g.activeVideoStart);
        end = std::min(end, activeEnd);
        // A run outside the active picture is empty or reversed after the clipping. One that
        // passes lies within the active width, so narrowing it to 32 bits below loses nothing.
        if (start >= end) continue;
        spans.push_back({static_cast<int32_t>(row), static_cast<int32_t>(g.leftPadding + start - g.activeVideoStart),
                         static_cast<int32_t>(g.leftPadding + end - g.activeVideoStart), TSR_DROPOUT_ORIGIN_METADATA});
    }
}

tsr_status collectSpans(tsr_decoder& decoder, int64_t frameIndex, int32_t mode, std::vector<tsr_dropout_span>& spans) {
    tsr_video_source& primary = decoder.video->primary;
    if (!primary.metadata || !primary.source)
        return set_error(TSR_E_METADATA_MISSING, "tessaro dropout query: missing metadata");
    if (frameIndex < 0 || frameIndex >= primary.metadata->getNumberOfFrames())
        return set_error(TSR_E_OUT_OF_RANGE, "tessaro dropout query: frame_index out of range");

    std::vector<decoders::SourceField> fields;
    int32_t start = 0;
    int32_t end = 0;
    const tsr_status status = readCapture([&] {
        decoders::SourceField::loadFields(*primary.source, *primary.metadata, static_cast<int32_t>(frameIndex + 1), 1,
                                          0, 0, fields, start, end);
    });
    if (status != TSR_OK) return status;
    const SpanGeometry geometry = spanGeometry(decoder);
    appendFieldSpans(fields[static_cast<size_t>(start)].field, geometry, mode, spans);
    appendFieldSpans(fields[static_cast<size_t>(start) + 1].field, geometry, mode, spans);
    {
        // Decodes on other threads write spanMap, hence the lock. A frame without an entry adds no
        // clicks.
        std::lock_guard lock(decoder.statsMutex);
        const auto clicks = decoder.spanMap.find(frameIndex);
        if (clicks != decoder.spanMap.end()) spans.insert(spans.end(), clicks->second.begin(), clicks->second.end());
    }
    // Sorts the whole vector, including anything the caller already had in it. The sort is stable,
    // so at equal row and start the metadata spans stay ahead of the clicks.
    std::stable_sort(spans.begin(), spans.end(), [](const tsr_dropout_span& a, const tsr_dropout_span& b) {
        return a.row != b.row ? a.row < b.row : a.first_sample < b.first_sample;
    });
    return TSR_OK;
}

}  // namespace tsr::pipeline
