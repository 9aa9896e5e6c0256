#include <cmath>
#include <memory>
#include <string>

#include "api/open_cancel.h"
#include "base/guard.h"
#include "capture/video_handle.h"
#include "capture/video_open.h"
#include "capture/video_sidecar.h"
#include "capture/video_standard_codes.h"
#include "decoders/registry.h"

using tsr::detail::guarded;
using tsr::detail::set_error;

namespace {

tsr_status nullArgument(const std::string& label) { return set_error(TSR_E_INVALID_ARG, label + ": null argument"); }

bool hasPrimary(const tsr_video* video) { return video && video->primary.source && video->primary.metadata; }

const tsr::metadata::VideoParameters& primaryParameters(const tsr_video* video) {
    return video->primary.metadata->getVideoParameters();
}

tsr_status checkPairExists(const std::string& label, const char* luma, const char* chroma) {
    if (tsr::capture::pathExists(luma) && tsr::capture::pathExists(chroma)) return TSR_OK;
    return set_error(TSR_E_FILE_NOT_FOUND, label + ": luma/chroma file does not exist");
}

tsr_status checkExists(const std::string& label, const char* path) {
    if (tsr::capture::pathExists(path)) return TSR_OK;
    return set_error(TSR_E_FILE_NOT_FOUND, label + ": file does not exist: " + path);
}

// Where standard sample 0 (the first active sample of the standard 4fsc line) lies in a stored
// row, as a rotation of the row.
tsr_status standardSampleRotation(const tsr_video* video, const std::string& label, int32_t& width, int32_t& shift) {
    const tsr::metadata::VideoParameters& params = primaryParameters(video);
    const tsr::format::VideoStandardPreset& preset = tsr::capture::latticePreset(params.system);
    width = tsr::format::rowWidth(preset);
    if (params.fieldWidth != width)
        return set_error(TSR_E_UNSUPPORTED, label + ": source row width " + std::to_string(params.fieldWidth) +
                                                " is not the standard 4fsc line of " + std::to_string(width) +
                                                " samples");
    const bool blankingStart =
        video->primary.source->horizontalAlignment() == tsr::format::HorizontalAlignment::BLANKING_START;
    const int32_t activeEnd = blankingStart ? preset.activeWidth
                                            : static_cast<int32_t>(std::ceil(preset.activeWidth + preset.blankingRowZeroH));
    shift = width - activeEnd;
    return TSR_OK;
}

int32_t enumCode(int32_t value, int32_t count) { return value >= 0 && value < count ? value + 1 : 0; }

}  // namespace

extern "C" {

tsr_status tsr_video_open_composite(const char* path, const char* sidecar, const tsr_video_params* params,
                                    tsr_video** out) {
    const std::string label = "tsr_video_open_composite";
    if (!path || !out) return nullArgument(label);
    *out = nullptr;
    return tsr::api::cancelledOr(label, guarded(label, [&] {
        if (const tsr_status status = checkExists(label, path); status != TSR_OK) return status;
        auto video = std::make_unique<tsr_video>();
        if (const tsr_status status = tsr::capture::openCompositeSource(label, path, sidecar, params, video->primary);
            status != TSR_OK)
            return status;
        tsr::capture::warn625ChromaSignatureMismatch(*video->primary.source, label);
        video->path = path;
        *out = video.release();
        return TSR_OK;
    }));
}

tsr_status tsr_video_open_yc(const char* luma, const char* chroma, const char* sidecar, const tsr_video_params* params,
                             tsr_video** out) {
    const std::string label = "tsr_video_open_yc";
    if (!luma || !chroma || !out) return nullArgument(label);
    *out = nullptr;
    return tsr::api::cancelledOr(label, guarded(label, [&] {
        if (const tsr_status status = checkPairExists(label, luma, chroma); status != TSR_OK) return status;
        auto video = std::make_unique<tsr_video>();
        if (const tsr_status status =
                tsr::capture::openYcPair(label, luma, chroma, sidecar, params, video->primary, video->chroma);
            status != TSR_OK)
            return status;
        video->path = luma;
        *out = video.release();
        return TSR_OK;
    }));
}

tsr_status tsr_video_add_extra_source_composite(tsr_video* video, const char* path, const char* sidecar) {
    const std::string label = "tsr_video_add_extra_source_composite";
    if (!video || !path) return nullArgument(label);
    return tsr::api::cancelledOr(label, guarded(label, [&] {
        if (const tsr_status status = checkExists(label, path); status != TSR_OK) return status;
        tsr_video_source extra;
        if (const tsr_status status = tsr::capture::openCompositeSource(label, path, sidecar, nullptr, extra);
            status != TSR_OK)
            return status;
        video->extras.push_back(std::move(extra));
        return TSR_OK;
    }));
}

tsr_status tsr_video_add_extra_source_yc(tsr_video* video, const char* luma, const char* chroma, const char* sidecar) {
    const std::string label = "tsr_video_add_extra_source_yc";
    if (!video || !luma || !chroma) return nullArgument(label);
    return tsr::api::cancelledOr(label, guarded(label, [&] {
        if (const tsr_status status = checkPairExists(label, luma, chroma); status != TSR_OK) return status;
        tsr_video_source extraLuma;
        tsr_video_source extraChroma;
        if (const tsr_status status = tsr::capture::openYcPair(label, luma, chroma, sidecar, nullptr, extraLuma, extraChroma);
            status != TSR_OK)
            return status;
        // Reserve first so that a failed allocation cannot leave the two lists out of step.
        video->extras.reserve(video->extras.size() + 1);
        video->extraChroma.reserve(video->extraChroma.size() + 1);
        video->extras.push_back(std::move(extraLuma));
        video->extraChroma.push_back(std::move(extraChroma));
        return TSR_OK;
    }));
}

void tsr_video_free(tsr_video* video) { delete video; }

tsr_status tsr_video_get_info(const tsr_video* video, tsr_video_info* out) {
    const std::string label = "tsr_video_get_info";
    if (!hasPrimary(video) || !out) return nullArgument(label);
    return guarded(label, [&] {
        const tsr::reader::ISource& source = *video->primary.source;
        const tsr::metadata::LdDecodeMetaData& meta = *video->primary.metadata;
        const tsr::metadata::VideoParameters& p = primaryParameters(video);
        const tsr::format::FrameLayout layout = source.frameLayout();
        tsr_video_info info{};
        info.standard = tsr::capture::standardCodeForSystem(p.system);
        info.encoding = enumCode(static_cast<int32_t>(source.sampleEncoding()), 6);
        info.signal_state = enumCode(static_cast<int32_t>(source.signalState()), 6);
        info.frame_layout = layout == tsr::format::FrameLayout::FIELD_RASTER   ? 1
                            : layout == tsr::format::FrameLayout::FRAME_NATIVE ? 2
                                                                               : 0;
        info.field_width = p.fieldWidth;
        info.field_height = p.fieldHeight;
        info.samples_per_frame = tsr::capture::latticePreset(p.system).samplesPerFrame;
        info.sample_rate = p.sampleRate;
        info.fsc = p.fSC;
        info.active_video_start = p.activeVideoStart;
        info.active_video_last = p.activeVideoEnd - 1;
        info.first_active_frame_line = p.firstActiveFrameLine;
        info.last_active_frame_line = p.lastActiveFrameLine;
        info.black_16b = p.black16bIre;
        info.white_16b = p.white16bIre;
        info.blanking_16b = p.blanking16bIre;
        info.frame_count = meta.getNumberOfFrames();
        info.is_widescreen = p.isWidescreen ? 1 : 0;
        info.is_subcarrier_locked = p.isSubcarrierLocked ? 1 : 0;
        info.is_first_field_first = meta.getIsFirstFieldFirst() ? 1 : 0;
        *out = info;
        return TSR_OK;
    });
}

tsr_status tsr_video_auto_decoder_kind(const tsr_video* video, int32_t* kind) {
    const std::string label = "tsr_video_auto_decoder_kind";
    if (!hasPrimary(video) || !kind) return nullArgument(label);
    *kind = tsr::decoders::registry::resolveAuto(TSR_DEC_AUTO, primaryParameters(video).system);
    return TSR_OK;
}

tsr_status tsr_video_get_field_phase_id(const tsr_video* video, int32_t field, int32_t* phase_id) {
    const std::string label = "tsr_video_get_field_phase_id";
    if (!hasPrimary(video) || !phase_id) return nullArgument(label);
    return guarded(label, [&] {
        const tsr::metadata::LdDecodeMetaData& meta = *video->primary.metadata;
        const int32_t fields = meta.getNumberOfFields();
        if (field < 1 || field > fields)
            return set_error(TSR_E_OUT_OF_RANGE,
                             label + ": field " + std::to_string(field) + " out of range [1, " + std::to_string(fields) + "]");
        *phase_id = meta.getField(field).fieldPhaseID;
        return TSR_OK;
    });
}

tsr_status tsr_video_frame_line_to_signal_line(const tsr_video* video, int32_t frame_line, int32_t* signal_line) {
    const std::string label = "tsr_video_frame_line_to_signal_line";
    if (!hasPrimary(video) || !signal_line) return nullArgument(label);
    return guarded(label, [&] {
        const int32_t fieldHeight = primaryParameters(video).fieldHeight;
        if (frame_line < 0 || frame_line > 2 * fieldHeight - 2)
            return set_error(TSR_E_OUT_OF_RANGE, label + ": frame_line out of range [0, (2 * field_height) - 2]");
        *signal_line = frame_line % 2 == 0 ? frame_line / 2 + 1 : fieldHeight + (frame_line + 1) / 2;
        return TSR_OK;
    });
}

tsr_status tsr_video_signal_line_to_frame_line(const tsr_video* video, int32_t signal_line, int32_t* frame_line) {
    const std::string label = "tsr_video_signal_line_to_frame_line";
    if (!hasPrimary(video) || !frame_line) return nullArgument(label);
    return guarded(label, [&] {
        const int32_t fieldHeight = primaryParameters(video).fieldHeight;
        if (signal_line < 1 || signal_line > 2 * fieldHeight - 1)
            return set_error(TSR_E_OUT_OF_RANGE, label + ": signal_line out of range [1, (2 * field_height) - 1]");
        // Second-field lines are counted from the field's start so that tall fields cannot overflow.
        *frame_line = signal_line <= fieldHeight ? 2 * signal_line - 2 : 2 * (signal_line - fieldHeight) - 1;
        return TSR_OK;
    });
}

tsr_status tsr_video_standard_sample_to_row_sample(const tsr_video* video, int32_t standard_sample,
                                                   int32_t* row_sample) {
    const std::string label = "tsr_video_standard_sample_to_row_sample";
    if (!hasPrimary(video) || !row_sample) return nullArgument(label);
    return guarded(label, [&] {
        int32_t width = 0, shift = 0;
        if (const tsr_status status = standardSampleRotation(video, label, width, shift); status != TSR_OK)
            return status;
        if (standard_sample < 0 || standard_sample >= width)
            return set_error(TSR_E_OUT_OF_RANGE, label + ": standard_sample out of range [0, field_width - 1]");
        *row_sample = (standard_sample + shift) % width;
        return TSR_OK;
    });
}

tsr_status tsr_video_row_sample_to_standard_sample(const tsr_video* video, int32_t row_sample,
                                                   int32_t* standard_sample) {
    const std::string label = "tsr_video_row_sample_to_standard_sample";
    if (!hasPrimary(video) || !standard_sample) return nullArgument(label);
    return guarded(label, [&] {
        int32_t width = 0, shift = 0;
        if (const tsr_status status = standardSampleRotation(video, label, width, shift); status != TSR_OK)
            return status;
        if (row_sample < 0 || row_sample >= width)
            return set_error(TSR_E_OUT_OF_RANGE, label + ": row_sample out of range [0, field_width - 1]");
        *standard_sample = (row_sample + width - shift) % width;
        return TSR_OK;
    });
}

}  // extern "C"
