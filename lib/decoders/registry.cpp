#include "decoders/registry.h"

#include <array>

#include "decoders/mervik_color_cnn.h"
#include "decoders/mervik_luma_sep.h"
#include "decoders/mono_decoder.h"
#include "decoders/ntsc_decoder.h"
#include "decoders/pal_decoder.h"
#include "decoders/secam_decoder.h"
#include "decoders/zel_decoder.h"

namespace tsr::decoders::registry {
namespace {

using metadata::VideoSystem;

// Sets of kinds as bit masks over the kind numbers (all below 64).
using KindSet = uint64_t;

constexpr KindSet kindsOf(std::initializer_list<int32_t> kinds) {
    KindSet set = 0;
    for (int32_t kind : kinds) set |= KindSet{1} << kind;
    return set;
}

constexpr KindSet kEveryKind = ~KindSet{0};
constexpr KindSet kAuto = kindsOf({TSR_DEC_AUTO});
constexpr KindSet kNtscFamily =
    kindsOf({TSR_DEC_NTSC1D, TSR_DEC_NTSC2D, TSR_DEC_NTSC3D, TSR_DEC_NTSC3D_NOADAPT, TSR_DEC_NNTRANSFORM3D});
constexpr KindSet kPalFamily = kindsOf({TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D});
constexpr KindSet kMervik =
    kindsOf({TSR_DEC_MERVIK2_COLOR_CNN, TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME});
constexpr KindSet kZel = kindsOf({TSR_DEC_ZEL2D, TSR_DEC_ZEL3D});
constexpr KindSet kSecam = kindsOf({TSR_DEC_SECAM});
constexpr KindSet kMono = kindsOf({TSR_DEC_MONO});
constexpr KindSet kTransform = kindsOf({TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D});

struct OptionRule {
    std::string_view name;
    OptionType type;
    KindSet kinds;
};

constexpr OptionRule kOptionRules[] = {
    // Read by the decoder handle and the output writer, whatever the kind.
    {"thread_count", OptionType::Integer, kEveryKind},
    {"padding_multiple", OptionType::Integer, kEveryKind},
    {"first_active_sample", OptionType::Integer, kEveryKind},
    {"last_active_sample", OptionType::Integer, kEveryKind},
    {"first_active_frame_line", OptionType::Integer, kEveryKind},
    {"last_active_frame_line", OptionType::Integer, kEveryKind},
    {"reverse_field_order", OptionType::Boolean, kEveryKind},
    {"output_y4m_headers", OptionType::Boolean, kEveryKind},
    {"output_clamp", OptionType::Text, kEveryKind},
    {"output_format", OptionType::Text, kEveryKind},
    {"color_difference_precision", OptionType::Text, kEveryKind},
    {"broadcast_scaling_precision", OptionType::Text, kEveryKind},
    // Decoder options.
    {"chroma_gain", OptionType::Real, kAuto | kNtscFamily | kPalFamily | kMervik | kSecam | kZel},
    {"chroma_phase_deg", OptionType::Real, kAuto | kNtscFamily | kPalFamily | kMervik | kZel},
    {"luma_nr_level", OptionType::Real, kAuto | kMono | kNtscFamily | kPalFamily},
    {"chroma_nr_level", OptionType::Real, kAuto | kNtscFamily},
    {"comb_adapt_threshold", OptionType::Real, kindsOf({TSR_DEC_NTSC3D})},
    {"comb_chroma_weight", OptionType::Real, kindsOf({TSR_DEC_NTSC3D})},
    {"transform_threshold", OptionType::Real, kTransform},
    {"nn_input_magnitude_scale", OptionType::Real, kindsOf({TSR_DEC_NNTRANSFORM3D})},
    {"chroma_click_nr_level", OptionType::Real, kSecam},
    {"chroma_click_env_dip_db", OptionType::Real, kSecam},
    {"chroma_click_freq_overshoot", OptionType::Real, kSecam},
    {"zel_temporal_strength", OptionType::Real, kindsOf({TSR_DEC_ZEL3D})},
    {"zel_cg_iterations", OptionType::Integer, kZel},
    {"comb_show_map", OptionType::Boolean, kindsOf({TSR_DEC_NTSC3D})},
    {"phase_compensation", OptionType::Boolean, kAuto | kNtscFamily | kMervik},
    {"nn_chroma_bandpass", OptionType::Boolean, kindsOf({TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME})},
    {"transform_thresholds_file", OptionType::Text, kTransform},
    {"chroma_ident_mode", OptionType::Text, kSecam},
    {"chroma_ident_manual", OptionType::Text, kSecam},
};

bool inSet(KindSet set, int32_t kind) {
    if (set == kEveryKind) return true;
    return kind >= 0 && kind < 64 && (set >> kind & 1) != 0;
}

struct KindNameEntry {
    int32_t kind;
    std::string_view name;
};

constexpr std::array<KindNameEntry, 16> kKindNames{{
    {TSR_DEC_AUTO, "auto"},
    {TSR_DEC_MONO, "mono"},
    {TSR_DEC_NTSC1D, "ntsc1d"},
    {TSR_DEC_NTSC2D, "ntsc2d"},
    {TSR_DEC_NTSC3D, "ntsc3d"},
    {TSR_DEC_NTSC3D_NOADAPT, "ntsc3dnoadapt"},
    {TSR_DEC_PAL2D, "pal2d"},
    {TSR_DEC_TRANSFORM2D, "transform2d"},
    {TSR_DEC_TRANSFORM3D, "transform3d"},
    {TSR_DEC_NNTRANSFORM3D, "nntransform3d"},
    {TSR_DEC_MERVIK2_COLOR_CNN, "mervik2_color_cnn"},
    {TSR_DEC_MERVIK2_LUMA_SEP, "mervik2_luma_sep"},
    {TSR_DEC_MERVIK2_LUMA_SEP_FRAME, "mervik2_luma_sep_frame"},
    {TSR_DEC_SECAM, "secam"},
    {TSR_DEC_ZEL2D, "zel2d"},
    {TSR_DEC_ZEL3D, "zel3d"},
}};

std::unique_ptr<Decoder> buildMono(const OptionMaps& maps) {
    mono::MonoDecoder::MonoConfiguration config;
    config.yNRLevel = realOr(maps, "luma_nr_level", 0.0);
    return std::make_unique<mono::MonoDecoder>(config);
}

std::unique_ptr<Decoder> buildSecam(const OptionMaps& maps);

template <typename Map, typename T>
T valueOr(const Map& map, const std::string& name, T fallback) {
    const auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

namespace {

std::unique_ptr<Decoder> buildMervik(int32_t kind, const OptionMaps& maps) {
    mervik::MervikDecoderBase::Settings settings;
    settings.chromaGain = realOr(maps, "chroma_gain", 1.0);
    settings.chromaPhase = realOr(maps, "chroma_phase_deg", 0.0);
    settings.phaseCompensation = booleanOr(maps, "phase_compensation", false);
    if (kind == TSR_DEC_MERVIK2_COLOR_CNN) return std::make_unique<mervik::MervikColorCnnDecoder>(settings);
    return std::make_unique<mervik::MervikLumaSepDecoder>(settings, booleanOr(maps, "nn_chroma_bandpass", true),
                                                          kind == TSR_DEC_MERVIK2_LUMA_SEP_FRAME);
}

}  // namespace

double realOr(const OptionMaps& maps, const std::string& name, double fallback) {
    return valueOr(maps.reals, name, fallback);
}

int32_t integerOr(const OptionMaps& maps, const std::string& name, int32_t fallback) {
    return valueOr(maps.integers, name, fallback);
}

bool booleanOr(const OptionMaps& maps, const std::string& name, bool fallback) {
    return valueOr(maps.booleans, name, fallback);
}

std::string textOr(const OptionMaps& maps, const std::string& name, const std::string& fallback) {
    return valueOr(maps.texts, name, fallback);
}

std::string_view kindName(int32_t kind) {
    for (const KindNameEntry& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return {};
}

std::optional<int32_t> kindFromName(std::string_view name) {
    for (const KindNameEntry& entry : kKindNames) {
        if (entry.name == name) return entry.kind;
    }
    return std::nullopt;
}

int32_t resolveAuto(int32_t kind, VideoSystem system) {
    if (kind != TSR_DEC_AUTO) return kind;
    switch (system) {
        case VideoSystem::PAL:
        case VideoSystem::PAL_M: return TSR_DEC_PAL2D;
        case VideoSystem::NTSC: return TSR_DEC_NTSC2D;
        case VideoSystem::SECAM: return TSR_DEC_SECAM;
    }
    return TSR_DEC_AUTO;
}

bool kindUsesNn(int32_t kind) {
    return kind == TSR_DEC_NNTRANSFORM3D || inSet(kMervik, kind);
}

bool optionApplies(int32_t kind, std::string_view name, OptionType type) {
    for (const OptionRule& rule : kOptionRules) {
        if (rule.name == name && rule.type == type) return inSet(rule.kinds, kind);
    }
    return false;
}

// Each decoder family adds its case here.
std::unique_ptr<Decoder> build(int32_t kind, const OptionMaps& maps) {
    switch (kind) {
        case TSR_DEC_MONO: return buildMono(maps);
        case TSR_DEC_NTSC1D:
        case TSR_DEC_NTSC2D:
        case TSR_DEC_NTSC3D:
        case TSR_DEC_NTSC3D_NOADAPT:
        case TSR_DEC_NNTRANSFORM3D: return comb::buildNtscDecoder(kind, maps);
        case TSR_DEC_PAL2D:
        case TSR_DEC_TRANSFORM2D:
        case TSR_DEC_TRANSFORM3D: return palcolour::buildPalDecoder(kind, maps);
        case TSR_DEC_ZEL2D: return zel::buildZelDecoder(kind, maps);
        case TSR_DEC_MERVIK2_COLOR_CNN:
        case TSR_DEC_MERVIK2_LUMA_SEP:
        case TSR_DEC_MERVIK2_LUMA_SEP_FRAME: return buildMervik(kind, maps);
        case TSR_DEC_SECAM: return buildSecam(maps);
        default: return nullptr;
    }
}

bool applyNnModel(int32_t kind, Decoder& decoder, const std::shared_ptr<nn::InferenceEngine>& engine) {
    if (!engine) return true;
    if (kind == TSR_DEC_NNTRANSFORM3D) {
        auto* ntsc = dynamic_cast<comb::NtscDecoder*>(&decoder);
        if (ntsc) ntsc->setNnModel(engine);
        return ntsc != nullptr;
    }
    auto* mervik = inSet(kMervik, kind) ? dynamic_cast<mervik::MervikDecoderBase*>(&decoder) : nullptr;
    if (mervik) mervik->setNnModel(engine);
    return mervik != nullptr;
}

color::ColorConversion colorConversionFor(const OptionMaps& maps) {
    const auto difference = color::parseColorDifferencePrecision(textOr(maps, "color_difference_precision", ""));
    const auto scaling = color::parseBroadcastScalingPrecision(textOr(maps, "broadcast_scaling_precision", ""));
    return color::resolveColorConversion(difference.value_or(color::ColorDifferencePrecision::Modern),
                                         scaling.value_or(color::BroadcastScalingPrecision::Scientific));
}

int32_t chromaIdentModeFrom(const OptionMaps& maps) {
    const std::string mode = textOr(maps, "chroma_ident_mode", "");
    if (mode == "porch") return 1;
    if (mode == "bottles") return 2;
    if (mode == "manual") return 3;
    return 0;
}

int32_t chromaIdentManualFrom(const OptionMaps& maps) {
    return textOr(maps, "chroma_ident_manual", "") == "dr_first" ? 1 : 0;
}

namespace {

std::unique_ptr<Decoder> buildSecam(const OptionMaps& maps) {
    secam::SecamDecoder::SecamConfiguration config;
    config.chromaGain = realOr(maps, "chroma_gain", 1.0);
    config.identMode = chromaIdentModeFrom(maps);
    config.manualOrder = chromaIdentManualFrom(maps);
    config.clickNrLevel = realOr(maps, "chroma_click_nr_level", 1.0);
    config.clickEnvDipDb = realOr(maps, "chroma_click_env_dip_db", 0.0);
    config.clickFreqOvershoot = realOr(maps, "chroma_click_freq_overshoot", 0.0);
    config.colorConversion = colorConversionFor(maps);
    return std::make_unique<secam::SecamDecoder>(config);
}

}  // namespace

}  // namespace tsr::decoders::registry
