/*
 * Turns the VapourSynth argument map into a Kivrel4fscOptions. Absent arguments keep the defaults
 * declared in the struct, so those are stated in one place. Apart from the model input scale,
 * values are passed on unchecked, and the source judges them during its setup.
 */
#include "analog4fsc_options.h"

#include "vsmap.h"

Kivrel4fscOptions readKivrel4fscOptions(const VSMap* in, const VSAPI* api) {
    Kivrel4fscOptions o;
    // Moves the text in only when the key is present. An absent argument therefore leaves the
    // string empty, which later code reads as automatic or not given.
    const auto text = [&](const char* key, std::string& field) {
        if (std::optional<std::string> value = vsmap::data(in, key, api)) field = std::move(*value);
    };
    // The field's current value serves as the fallback, so the default comes from the struct.
    const auto real = [&](const char* key, double& field) { field = vsmap::real(in, key, api).value_or(field); };
    const auto flag = [&](const char* key, bool& field) { field = vsmap::flag(in, key, api, field); };

    text("composite_or_luma_source", o.compositeOrLumaPath);
    text("chroma_or_pb_source", o.chromaPath);
    text("decoder", o.decoder);
    real("chroma_gain", o.chromaGain);
    real("chroma_phase", o.chromaPhase);
    real("chroma_nr", o.chromaNr);
    real("luma_nr", o.lumaNr);
    flag("reverse_fields", o.reverseFields);
    // The four window bounds stay optional because 0 and negative samples are valid input. An
    // empty one later takes the standard window's value.
    o.firstActiveSample = vsmap::integer32(in, "first_active_sample", api);
    o.lastActiveSample = vsmap::integer32(in, "last_active_sample", api);
    o.firstActiveLine = vsmap::integer32(in, "first_active_line", api);
    o.lastActiveLine = vsmap::integer32(in, "last_active_line", api);
    flag("phase_compensation", o.phaseCompensation);
    text("color_family", o.colorFamily);
    text("color_difference_precision", o.colorDifferencePrecision);
    text("broadcast_scaling_precision", o.broadcastScalingPrecision);
    flag("dropout_correct", o.dropoutCorrect);
    flag("dropout_overcorrect", o.dropoutOvercorrect);
    flag("dropout_intra", o.dropoutIntra);
    flag("annotate_dropouts", o.annotateDropouts);
    // The order of both lists is significant: for a Y/C source, entry i of one pairs with entry i
    // of the other.
    o.compositeExtraSources = vsmap::dataList(in, "dropout_composite_or_luma_extra_sources", api);
    o.chromaExtraSources = vsmap::dataList(in, "dropout_chroma_extra_sources", api);
    text("model_path", o.modelPath);
    text("onnx_provider", o.onnxProvider);
    text("model_precision", o.modelPrecision);
    flag("model_chroma_bandpass", o.modelChromaBandpass);
    real("model_input_scale", o.modelInputScale);
    // Zero or a negative scale counts as not set, so both 0 and -2 become 1.0.
    if (o.modelInputScale <= 0.0) o.modelInputScale = 1.0;
    return o;
}
