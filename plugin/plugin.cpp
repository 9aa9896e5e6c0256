/*
 * Registers the plugin's functions with the host and implements the one that sets the log level.
 * The host calls the init function when it loads the library; after that, each registered callback
 * is entered with an argument map checked against its signature string. The filter callbacks live
 * in their own units, while set_log_level lower-cases its argument, maps it to a number and passes
 * that on.
 */
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "VapourSynth4.h"
#include "amplifychroma.h"
#include "analog4fsc_filter.h"
#include "dropoutsmask.h"
#include "modernizechromaticity.h"
#include "tsrlog.h"
#include "vsmap.h"

namespace {

// Expects a lower-cased name and gives a number that grows with severity, 4 being above the others
// so that it silences them. "warn", "error" and "none" are accepted as second spellings, and an
// unknown name gives no value rather than a default.
std::optional<int> levelFromName(std::string_view name) {
    if (name == "debug") return 0;
    if (name == "info") return 1;
    if (name == "warn" || name == "warning") return 2;
    if (name == "critical" || name == "error") return 3;
    if (name == "off" || name == "none") return 4;
    return std::nullopt;
}

void VS_CC SetLogLevel(const VSMap* in, VSMap* out, void*, VSCore*, const VSAPI* api) {
    std::optional<std::string> name = vsmap::data(in, "level", api);
    if (!name) {
        api->mapSetError(out, "set_log_level: level is required");
        return;
    }
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char holds for non-ASCII bytes on many platforms.
    std::transform(name->begin(), name->end(), name->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::optional<int> level = levelFromName(*name);
    if (!level) {
        const std::string message =
            "set_log_level: unknown level '" + *name + "'; expected debug, info, warning, critical or off";
        api->mapSetError(out, message.c_str());
        return;
    }
    tsrlog::setLevel(*level);
}

}  // namespace

VS_EXTERNAL_API(void) VapourSynthPluginInit2(VSPlugin* plugin, const VSPLUGINAPI* vspapi) {
    // The identifier and the namespace are what scripts and other plugins use to find these
    // functions, so changing either breaks callers.
    vspapi->configPlugin("org.tessaro.analog", "analog", "Functions for working with digitized analog video signals",
                         4, VS_MAKE_VERSION(4, 0), 0, plugin);
    // Argument names in a signature are the keys the callback reads from its map, so a rename has
    // to be made in both places. Entries marked opt may be absent, and data[] takes several
    // values.
    vspapi->registerFunction(
        "decode_4fsc_video",
        "composite_or_luma_source:data;chroma_or_pb_source:data:opt;pr_source:data:opt;decoder:data:opt;"
        "color_family:data:opt;color_difference_precision:data:opt;broadcast_scaling_precision:data:opt;"
        "reverse_fields:int:opt;chroma_gain:float:opt;chroma_phase:float:opt;chroma_nr:float:opt;luma_nr:float:opt;"
        "phase_compensation:int:opt;first_active_sample:int:opt;last_active_sample:int:opt;"
        "first_active_line:int:opt;last_active_line:int:opt;model_path:data:opt;onnx_provider:data:opt;"
        "model_precision:data:opt;model_chroma_bandpass:int:opt;model_input_scale:float:opt;"
        "dropout_correct:int:opt;dropout_overcorrect:int:opt;dropout_intra:int:opt;"
        "dropout_composite_or_luma_extra_sources:data[]:opt;dropout_chroma_extra_sources:data[]:opt;"
        "annotate_dropouts:int:opt;",
        "clip:vnode;", Create4fscSource, nullptr, plugin);
    vspapi->registerFunction("create_dropouts_mask", "clip:vnode;origins:int[]:opt;", "clip:vnode;",
                             CreateDropoutsMask, nullptr, plugin);
    vspapi->registerFunction(
        "modernize_chromaticity",
        "clip:vnode;primaries_in_s:data:opt;transfer_in_s:data:opt;matrix_in_s:data:opt;primaries_s:data:opt;"
        "transfer_s:data:opt;matrix_s:data:opt;output_preset:data:opt;resample_filter_uv:data:opt;"
        "filter_param_a_uv:float:opt;filter_param_b_uv:float:opt;chromatic_adaptation:int:opt;"
        "nominal_luminance:float:opt;contrast_in:float:opt;brightness_in:float:opt;contrast:float:opt;"
        "brightness:float:opt;",
        "clip:vnode;", CreateModernizeChromaticity, nullptr, plugin);
    // Unlike the other tuning arguments, gain has no opt mark, so the host rejects a call without
    // it.
    vspapi->registerFunction(
        "amplify_chroma",
        "clip:vnode;gain:float;resample_filter_uv:data:opt;filter_param_a_uv:float:opt;filter_param_b_uv:float:opt;",
        "clip:vnode;", CreateAmplifyChroma, nullptr, plugin);
    // The empty return signature means the call yields no clip; it acts only through its side
    // effect.
    vspapi->registerFunction("set_log_level", "level:data;", "", SetLogLevel, nullptr, plugin);
}
