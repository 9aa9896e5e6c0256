/*
 * Takes a decoder from creation through options and commit, then answers questions about its
 * output. Options and the NN model can be changed just until tsr_decoder_commit, which passes the
 * handle to commitDecoder; the output and picture queries refuse to answer before then. The typed
 * option setters share one template that does the checks, and each supplies a small lambda that
 * writes into the map for its type. The click thresholds are different: they belong to decoding,
 * so they are read under statsMutex and have a valid flag of their own.
 */
#include <string>
#include <utility>

#include "base/guard.h"
#include "output/picture_facts.h"
#include "pipeline/decoder_commit.h"
#include "pipeline/decoder_handle.h"

using tsr::detail::guarded;
using tsr::detail::set_error;
namespace registry = tsr::decoders::registry;

namespace {

tsr_status nullArgument(const std::string& entry) {
    return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument");
}

// The store step runs last, so a refused option leaves the maps as they were. It assigns by key,
// so setting the same name twice through one typed entry keeps the later value.
template <typename Store>
tsr_status setOption(tsr_decoder* decoder, const char* name, registry::OptionType type, Store&& store) {
    if (!decoder || !name) return nullArgument("tsr_decoder_set_option");
    if (decoder->committed) return set_error(TSR_E_INVALID_ARG, "tsr_decoder_set_option: decoder already committed");
    return guarded("tsr_decoder_set_option", [&] {
        // The type is passed with the name, so a known name sent through the wrong typed setter
        // can be refused here and not end up in a map of another type.
        if (!registry::optionApplies(decoder->kind, name, type))
            return set_error(TSR_E_INVALID_ARG, std::string("tsr_decoder_set_option: option \"") + name +
                                                    "\" not valid for this decoder kind");
        store(decoder->options, std::string(name));
        return TSR_OK;
    });
}

}  // namespace

extern "C" {

// The kind is stored unchecked; the option and model setters consult it later. Once the null check
// has run, a caller that passed an output pointer finds null there on failure.
tsr_status tsr_decoder_create(tsr_video* video, int32_t kind, tsr_decoder** out) {
    if (out) *out = nullptr;
    if (!video || !out) return nullArgument("tsr_decoder_create");
    return guarded("tsr_decoder_create", [&] {
        auto* decoder = new tsr_decoder;
        // The decoder keeps this pointer and reads through it later, for example for the frame
        // count, so the video has to outlive it.
        decoder->video = video;
        decoder->kind = kind;
        *out = decoder;
        return TSR_OK;
    });
}

// Deleting null does nothing, so a failed create needs no special case in the caller.
void tsr_decoder_free(tsr_decoder* decoder) { delete decoder; }

tsr_status tsr_decoder_set_option_f64(tsr_decoder* decoder, const char* name, double value) {
    return setOption(decoder, name, registry::OptionType::Real,
                     [&](registry::OptionMaps& maps, std::string key) { maps.reals[std::move(key)] = value; });
}

tsr_status tsr_decoder_set_option_i32(tsr_decoder* decoder, const char* name, int32_t value) {
    return setOption(decoder, name, registry::OptionType::Integer,
                     [&](registry::OptionMaps& maps, std::string key) { maps.integers[std::move(key)] = value; });
}

tsr_status tsr_decoder_set_option_bool(tsr_decoder* decoder, const char* name, bool value) {
    return setOption(decoder, name, registry::OptionType::Boolean,
                     [&](registry::OptionMaps& maps, std::string key) { maps.booleans[std::move(key)] = value; });
}

tsr_status tsr_decoder_set_option_str(tsr_decoder* decoder, const char* name, const char* value) {
    // Checked here because setOption sees the name but not the value, which is hidden inside the
    // lambda.
    if (!value) return set_error(TSR_E_INVALID_ARG, "tessaro: tsr_decoder_set_option_str: null argument (value)");
    return setOption(decoder, name, registry::OptionType::Text,
                     [&](registry::OptionMaps& maps, std::string key) { maps.texts[std::move(key)] = value; });
}

tsr_status tsr_decoder_has_option(const tsr_decoder* decoder, const char* name) {
    if (!decoder || !name) return nullArgument("tsr_decoder_has_option");
    // The caller gives a name without a type, so each option type is tried and the first match is
    // enough.
    for (auto type : {registry::OptionType::Real, registry::OptionType::Integer, registry::OptionType::Boolean,
                      registry::OptionType::Text})
        if (registry::optionApplies(decoder->kind, name, type)) return TSR_OK;
    // The status is returned without set_error, so a plain "no" leaves the last error text
    // unchanged.
    return TSR_E_INVALID_ARG;
}

tsr_status tsr_decoder_set_nn_model(tsr_decoder* decoder, const tsr_nn_model* model) {
    if (!decoder) return nullArgument("tsr_decoder_set_nn_model");
    if (decoder->committed)
        return set_error(TSR_E_INVALID_ARG, "tsr_decoder_set_nn_model: decoder already committed");
    // TSR_DEC_AUTO names no concrete kind yet, so a model is accepted for it. For other kinds that
    // take no NN model even a null model is refused.
    if (decoder->kind != TSR_DEC_AUTO && !registry::kindUsesNn(decoder->kind))
        return set_error(TSR_E_INVALID_ARG, "tsr_decoder_set_nn_model: decoder kind does not accept an NN model");
    // A null model drops an engine set by an earlier call.
    decoder->engine = model ? model->engine : nullptr;
    return TSR_OK;
}

tsr_status tsr_decoder_commit(tsr_decoder* decoder) {
    if (!decoder) return nullArgument("tsr_decoder_commit");
    return guarded("tsr_decoder_commit", [&] { return tsr::pipeline::commitDecoder(*decoder); });
}

tsr_status tsr_decoder_get_output_info(const tsr_decoder* decoder, tsr_decoder_output_info* out) {
    if (!decoder || !out) return nullArgument("tsr_decoder_get_output_info");
    if (!decoder->committed)
        return set_error(TSR_E_INVALID_ARG, "tsr_decoder_get_output_info: tsr_decoder_commit not called");
    const auto& metadata = decoder->video->primary.metadata;
    out->pixel_format = decoder->pixelFormat;
    out->width = decoder->writer.outputWidth();
    out->height = decoder->writer.outputHeight();
    out->plane_count = tsr::pipeline::isGreyFormat(decoder->pixelFormat) ? 1 : 3;
    // Without metadata the count is reported as 0 and the call still succeeds.
    out->frame_count = metadata ? metadata->getNumberOfFrames() : 0;
    return TSR_OK;
}

tsr_status tsr_decoder_get_picture_info(const tsr_decoder* decoder, tsr_picture_info* out) {
    if (!decoder || !out) return nullArgument("tsr_decoder_get_picture_info");
    if (!decoder->committed)
        return set_error(TSR_E_INVALID_ARG, "tsr_decoder_get_picture_info: tsr_decoder_commit not called");
    // Computed afresh on each call from the decoder's parameters and the writer's top padding, so
    // nothing has to be kept in step with them.
    const tsr::output::PictureFacts facts = tsr::output::pictureFacts(decoder->params, decoder->writer.topPadding());
    out->frame_rate_num = facts.frameRate.num;
    out->frame_rate_den = facts.frameRate.den;
    out->sample_aspect_num = facts.sampleAspect.num;
    out->sample_aspect_den = facts.sampleAspect.den;
    out->top_field_first = facts.topFieldFirst ? 1 : 0;
    return TSR_OK;
}

tsr_status tsr_decoder_get_chroma_click_thresholds(const tsr_decoder* decoder, double* envelope_dip_db,
                                                   double* frequency_overshoot) {
    if (!decoder || !envelope_dip_db || !frequency_overshoot)
        return nullArgument("tsr_decoder_get_chroma_click_thresholds");
    // The flag and both numbers are read under one lock, so the pair cannot mix values from two
    // updates made under the same mutex. On failure the caller's outputs are not written.
    std::lock_guard lock(decoder->statsMutex);
    if (!decoder->clickThresholdsValid)
        return set_error(TSR_E_UNSUPPORTED,
                         "tsr_decoder_get_chroma_click_thresholds: no decode has run with chroma_click_nr_level > 0");
    *envelope_dip_db = decoder->clickThresholds[0];
    *frequency_overshoot = decoder->clickThresholds[1];
    return TSR_OK;
}

}  // extern "C"
