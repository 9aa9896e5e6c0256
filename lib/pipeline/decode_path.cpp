/*
 * Takes one frame from its captures to component planes and, through decodeFrameLocked, on to an
 * output frame. decodeComponentLocked runs decodeSourceFrame on the primary capture and, when
 * there is a separate chroma file, again on that file, then joins the results. Each run loads
 * fields, corrects dropouts if asked, with matching frames of extra captures as further sources,
 * and decodes. Buffers belong to the worker's scratch, so two calls must not use one worker index
 * at once. Dropout settings and statistics are shared under statsMutex, and a failed step returns
 * before statistics are recorded.
 */
#include "pipeline/decode_path.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/guard.h"
#include "base/step.h"
#include "capture/capture_completeness.h"
#include "decoders/source_field.h"
#include "dropout/dropout_corrector.h"
#include "pipeline/frame_conversion.h"

using tsr::detail::set_error;
using tsr::decoders::SourceField;
using tsr::dropout::DropoutCorrectionStats;
using tsr::dropout::ExtraSourceFrame;
using tsr::output::ComponentFrame;

namespace {

// One capture of a decode: the primary (or its chroma file) and the extras matched to it.
struct CaptureRole {
    // The members are references into the video and the decoder, so a role must not outlive the
    // call it is built for.
    tsr_video_source& capture;
    tsr::decoders::Decoder& instance;
    int32_t lookBehind;
    int32_t lookAhead;
    std::vector<tsr_video_source>& extras;
    tsr_alignment_slot& alignment;
};

// The extra's frame read like the primary's, so that both share one sample alignment; nothing
// when the extra cannot supply it.
std::optional<ExtraSourceFrame> readExtraFrame(tsr_video_source& extra, int32_t frameNumber) {
    const tsr::metadata::LdDecodeMetaData& metadata = *extra.metadata;
    ExtraSourceFrame frame;
    if (!SourceField::loadFrame(*extra.source, metadata, frameNumber, frame.firstField, frame.secondField))
        return std::nullopt;
    frame.videoParameters = metadata.getVideoParameters();
    // The quality of an extra frame is the mean bPSNR of its two fields: 38 and 40 give 39.
    frame.quality = (frame.firstField.field.vitsMetrics.bPSNR + frame.secondField.field.vitsMetrics.bPSNR) / 2.0;
    return frame;
}

// The frames of the extra captures that hold the same picture as frameIndex of the role's capture.
std::vector<ExtraSourceFrame> matchingExtraFrames(CaptureRole& role, int64_t frameIndex) {
    std::vector<ExtraSourceFrame> frames;
    if (role.extras.empty()) return frames;
    // Workers share the alignment slot, so call_once builds the alignment a single time and makes
    // the others wait for it. If the construction throws, the flag stays unset and a later call
    // tries again.
    std::call_once(role.alignment.once, [&] {
        std::vector<const tsr::metadata::LdDecodeMetaData*> sources{role.capture.metadata.get()};
        // Extras without metadata are still added, as null, so that source number i + 1 keeps
        // meaning extras[i]; source 0 is the role's own capture.
        for (const tsr_video_source& extra : role.extras) sources.push_back(extra.metadata.get());
        role.alignment.alignment = std::make_unique<tsr::dropout::MultiSourceAlignment>(std::move(sources));
    });
    for (size_t i = 0; i < role.extras.size(); ++i) {
        tsr_video_source& extra = role.extras[i];
        if (!extra.source || !extra.metadata) continue;
        // Frame numbers count from 1 while frameIndex counts from 0, so frameIndex 0 of the
        // primary asks for frame 1, and extras[0] is source 1.
        const int32_t frameNumber = role.alignment.alignment->sourceFrameForPrimaryFrame(
            static_cast<int32_t>(frameIndex + 1), static_cast<int32_t>(i + 1));
        if (std::optional<ExtraSourceFrame> frame = readExtraFrame(extra, frameNumber))
            frames.push_back(std::move(*frame));
    }
    return frames;
}

// Decodes into frames[0]; fields and frames are the worker's reused buffers.
tsr_status decodeSourceFrame(const tsr_decoder& decoder, CaptureRole role, int64_t frameIndex,
                             const tsr_dropout_settings* dropout, tsr_field_window& window,
                             std::vector<ComponentFrame>& frames, DropoutCorrectionStats& stats) {
    const tsr::metadata::LdDecodeMetaData& metadata = *role.capture.metadata;
    // This check also keeps the narrowing of frameIndex + 1 to int32_t within range further down.
    if (frameIndex < 0 || frameIndex >= metadata.getNumberOfFrames())
        return set_error(TSR_E_OUT_OF_RANGE, "tsr_decode_frame: frame_index out of range");

    std::vector<SourceField>& fields = window.fields;
    int32_t start = 0;
    int32_t end = 0;
    tsr_status status = tsr::detail::readCapture([&] {
        // One frame is requested; start and end come back as the range of its fields in the
        // window, with the look-behind and look-ahead fields around it.
        SourceField::loadFields(*role.capture.source, metadata, static_cast<int32_t>(frameIndex + 1), 1,
                                role.lookBehind, role.lookAhead, fields, start, end, &window.held);
        if (!dropout) return;
        // Correction works on the window's own fields, which are reused between calls. The mark is
        // set before the corrector runs, so it stands even if the correction throws.
        window.held.markChanged(start);
        tsr::dropout::DropoutCorrector corrector(decoder.params);
        corrector.correctFrame(fields[static_cast<size_t>(start)], fields[static_cast<size_t>(start) + 1],
                               matchingExtraFrames(role, frameIndex), dropout->overcorrect != 0, dropout->intra != 0,
                               &stats);
    });
    if (status != TSR_OK) return status;

    status = tsr::detail::runStep(TSR_E_INTERNAL, "tsr_decode_frame: decoder threw: ",
                               [&] { role.instance.decodeFrames(fields, start, end, frames); });
    if (status != TSR_OK) return status;
    // Both callers take frames.front(), so anything but exactly one frame has to end here as an
    // error.
    if (frames.size() != 1)
        return set_error(TSR_E_INTERNAL, "tsr_decode_frame: decoder threw: no component frame was produced");
    return TSR_OK;
}

// The chroma file's decode supplies everything but the luma; swapping keeps both buffers for reuse.
void mergeChroma(ComponentFrame& frame, ComponentFrame& chroma) {
    // Only chroma members move; the luma of frame stays as decoded from the primary. After the
    // swap the chroma scratch frame holds the old buffers of the luma decode, ready for its next
    // use.
    std::swap(frame.u, chroma.u);
    std::swap(frame.v, chroma.v);
    std::swap(frame.chromaZeroOutside, chroma.chromaZeroOutside);
    std::swap(frame.chromaRowComponent, chroma.chromaRowComponent);
    std::swap(frame.clickSpans, chroma.clickSpans);
    frame.lineSequential = chroma.lineSequential;
    frame.chromaIdent = chroma.chromaIdent;
    frame.clickThresholds = chroma.clickThresholds;
}

}  // namespace

namespace tsr::pipeline {

tsr_status decodeComponentLocked(tsr_decoder& decoder, int32_t worker, int64_t frameIndex,
                                 const ComponentFrame** out) {
    tsr_video& video = *decoder.video;
    // Metadata is checked for both files up front, since decodeSourceFrame dereferences it without
    // a test of its own.
    if (!video.primary.metadata || (video.chroma && !video.chroma.metadata))
        return set_error(TSR_E_METADATA_MISSING, "tsr_decode_frame: missing metadata");

    tsr_dropout_settings settings{};
    bool correct = false;
    {
        // The settings are copied under the lock, so both decodes of this frame use the same
        // values even if they are changed meanwhile, and the mutex is not held during the decode.
        std::lock_guard lock(decoder.statsMutex);
        settings = decoder.dropoutSettings;
        correct = decoder.dropoutSet && settings.correct != 0;
    }
    const tsr_dropout_settings* dropout = correct ? &settings : nullptr;

    DropoutCorrectionStats stats;
    const size_t w = static_cast<size_t>(worker);
    tsr_decode_scratch& scratch = *decoder.scratch[w];
    tsr_status status = decodeSourceFrame(decoder,
                                          {video.primary, *decoder.instances[w], decoder.lookBehind, decoder.lookAhead,
                                           video.extras, decoder.extraAlignment},
                                          frameIndex, dropout, scratch.fields, scratch.frames, stats);
    if (status != TSR_OK) return status;
    ComponentFrame& component = scratch.frames.front();
    if (video.chroma) {
        // The chroma decode has its own instance, look range, extras and buffers, but the same
        // frame index, dropout settings and stats object as the luma decode.
        status = decodeSourceFrame(decoder,
                                   {video.chroma, *decoder.chromaInstances[w], decoder.chromaLookBehind,
                                    decoder.chromaLookAhead, video.extraChroma, decoder.extraChromaAlignment},
                                   frameIndex, dropout, scratch.chromaFields, scratch.chromaFrames, stats);
        if (status != TSR_OK) return status;
        mergeChroma(component, scratch.chromaFrames.front());
    }

    // From here on the decode has succeeded, so failed frames count neither as fallback frames nor
    // in the click and dropout records.
    if (capture::isFallbackFrame(video, frameIndex)) ++decoder.fallbackFrames;
    recordChromaClicks(decoder, component, frameIndex);
    {
        std::lock_guard lock(decoder.statsMutex);
        decoder.dropoutStats.record({stats.corrected, stats.failed, stats.totalDistance});
    }
    *out = &component;
    return TSR_OK;
}

tsr_status decodeFrameLocked(tsr_decoder& decoder, int32_t worker, int64_t frameIndex, tsr_frame** out) {
    const ComponentFrame* component = nullptr;
    tsr_status status = decodeComponentLocked(decoder, worker, frameIndex, &component);
    if (status != TSR_OK) return status;
    std::unique_ptr<tsr_frame> frame = decoder.framePool->take();
    // If the conversion fails, the unique_ptr disposes of the frame and *out is left unwritten; on
    // success the caller takes ownership through release().
    status = convertComponentFrame(decoder, *component, *frame);
    if (status != TSR_OK) return status;
    frame->info.frame_index = frameIndex;
    *out = frame.release();
    return TSR_OK;
}

}  // namespace tsr::pipeline
