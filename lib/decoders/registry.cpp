/*
 * Turns a decoder kind number and a set of named options into a decoder object. One table ties
 * each kind to its script name and builder, and the lookups by number or name, the availability
 * test and build all read it. Builders take options by name with a default for whatever the caller
 * left unset. AUTO has no builder, so resolveAuto has to replace it before build, and a neural
 * engine is handed over afterwards through applyNnModel.
 */
#include "decoders/registry.h"

#include <array>
#include <iterator>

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

std::unique_ptr<Decoder> buildMono(int32_t, const OptionMaps& maps) {
    mono::MonoDecoder::MonoConfiguration config;
    config.yNRLevel = realOr(maps, "luma_nr_level", 0.0);
    return std::make_unique<mono::MonoDecoder>(config);
}

// Defined below, with the options each kind reads.
std::unique_ptr<Decoder> buildMervik(int32_t kind, const OptionMaps& maps);
std::unique_ptr<Decoder> buildSecam(int32_t kind, const OptionMaps& maps);

using Builder = std::unique_ptr<Decoder> (*)(int32_t kind, const OptionMaps& maps);

// The builder receives the kind again, which lets several rows share one function.
struct KindEntry {
    int32_t kind;
    std::string_view name;
    // Null while this build has no decoder of the kind; a decoder becomes available here.
    Builder build;
};

// Lookups scan linearly and don't depend on row order, but kinds() hands the rows out as they
// stand, so a new row belongs at its number's place. TSR_DEC_NONE has no row and therefore behaves
// like an unknown kind in findKind.
constexpr KindEntry kKinds[] = {
    {TSR_DEC_AUTO, "auto", nullptr},
    {TSR_DEC_MONO, "mono", buildMono},
    {TSR_DEC_NTSC1D, "ntsc1d", comb::buildNtscDecoder},
    {TSR_DEC_NTSC2D, "ntsc2d", comb::buildNtscDecoder},
    {TSR_DEC_NTSC3D, "ntsc3d", comb::buildNtscDecoder},
    {TSR_DEC_NTSC3D_NOADAPT, "ntsc3dnoadapt", comb::buildNtscDecoder},
    {TSR_DEC_PAL2D, "pal2d", palcolour::buildPalDecoder},
    {TSR_DEC_TRANSFORM2D, "transform2d", palcolour::buildPalDecoder},
    {TSR_DEC_TRANSFORM3D, "transform3d", palcolour::buildPalDecoder},
    {TSR_DEC_NNTRANSFORM3D, "nntransform3d", comb::buildNtscDecoder},
    {TSR_DEC_MERVIK2_COLOR_CNN, "mervik2_color_cnn", buildMervik},
    {TSR_DEC_MERVIK2_LUMA_SEP, "mervik2_luma_sep", buildMervik},
    {TSR_DEC_MERVIK2_LUMA_SEP_FRAME, "mervik2_luma_sep_frame", buildMervik},
    {TSR_DEC_SECAM, "secam", buildSecam},
    {TSR_DEC_ZEL2D, "zel2d", zel::buildZelDecoder},
    {TSR_DEC_ZEL3D, "zel3d", zel::buildZelDecoder},
};

const KindEntry* findKind(int32_t kind) {
    for (const KindEntry& entry : kKinds)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// T is deduced from the fallback, and the result is returned by value, so it stays valid after the
// map or a temporary fallback is gone.
template <typename Map, typename T>
T valueOr(const Map& map, const std::string& name, T fallback) {
    const auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

namespace {

// Every kind except the colour CNN ends up as a luma separator, so only table rows meant for these
// two classes may point here. The two luma separator kinds differ only in the last constructor
// argument.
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
    const KindEntry* entry = findKind(kind);
    return entry ? entry->name : std::string_view{};
}

// The match is exact and case-sensitive.
std::optional<int32_t> kindFromName(std::string_view name) {
    for (const KindEntry& entry : kKinds)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

// The list is built on the first call and lives until the program ends, so the span stays valid.
// It includes AUTO and any row whose builder is null.
std::span<const int32_t> kinds() {
    static const auto numbers = [] {
        std::array<int32_t, std::size(kKinds)> list{};
        for (size_t i = 0; i < list.size(); ++i) list[i] = kKinds[i].kind;
        return list;
    }();
    return numbers;
}

// AUTO is answered before the lookup because its null builder would make it unavailable. True for
// AUTO or NONE doesn't mean build succeeds: it returns null for both.
bool kindIsAvailable(int32_t kind) {
    if (kind == TSR_DEC_AUTO || kind == TSR_DEC_NONE) return true;
    const KindEntry* entry = findKind(kind);
    return entry && entry->build;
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

// The range test relies on the three mervik2 numbers being adjacent; a kind numbered between them
// would count as neural.
bool kindUsesNn(int32_t kind) {
    return kind == TSR_DEC_NNTRANSFORM3D || (kind >= TSR_DEC_MERVIK2_COLOR_CNN && kind <= TSR_DEC_MERVIK2_LUMA_SEP_FRAME);
}

// The type must match too: asking for a real option as an integer gives false, as does an unknown
// name.
bool optionApplies(int32_t kind, std::string_view name, OptionType type) {
    const OptionInfo* option = findOption(name);
    return option && option->type == type && kindInSet(option->kinds, kind);
}

std::unique_ptr<Decoder> build(int32_t kind, const OptionMaps& maps) {
    const KindEntry* entry = findKind(kind);
    return entry && entry->build ? entry->build(kind, maps) : nullptr;
}

// The kind picks the expected class and the cast confirms it. On a mismatch the decoder is left
// untouched and the result is false.
bool applyNnModel(int32_t kind, Decoder& decoder, const std::shared_ptr<nn::InferenceEngine>& engine) {
    if (!engine) return true;
    if (kind == TSR_DEC_NNTRANSFORM3D) {
        auto* ntsc = dynamic_cast<comb::NtscDecoder*>(&decoder);
        if (ntsc) ntsc->setNnModel(engine);
        return ntsc != nullptr;
    }
    auto* mervik = kindUsesNn(kind) ? dynamic_cast<mervik::MervikDecoderBase*>(&decoder) : nullptr;
    if (mervik) mervik->setNnModel(engine);
    return mervik != nullptr;
}

// Each setting falls back on its own, so an unrecognised text in one leaves the other as chosen.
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

// Read independently of the mode; buildSecam passes it on even when the mode isn't manual.
int32_t chromaIdentManualFrom(const OptionMaps& maps) {
    return textOr(maps, "chroma_ident_manual", "") == "dr_first" ? 1 : 0;
}

namespace {

std::unique_ptr<Decoder> buildSecam(int32_t, const OptionMaps& maps) {
    secam::SecamDecoder::SecamConfiguration config;
    config.chromaGain = realOr(maps, "chroma_gain", 1.0);
    config.identMode = chromaIdentModeFrom(maps);
    config.manualOrder = chromaIdentManualFrom(maps);
    config.clickNrLevel = realOr(maps, "chroma_click_nr_level", 1.0);
    // clickThresholds takes a dip or overshoot setting of 0 as a request to derive the threshold
    // from the level: at level 1.0 the dip is 12 - 6 = 6 dB.
    config.clickEnvDipDb = realOr(maps, "chroma_click_env_dip_db", 0.0);
    config.clickFreqOvershoot = realOr(maps, "chroma_click_freq_overshoot", 0.0);
    config.colorConversion = colorConversionFor(maps);
    return std::make_unique<secam::SecamDecoder>(config);
}

}  // namespace

}  // namespace tsr::decoders::registry
