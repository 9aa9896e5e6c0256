#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "decoders/decoder.h"
#include "decoders/option_table.h"
#include "metadata/core.h"
#include "output/color_conversion.h"
#include "tessaro/tessaro.h"

namespace tsr::nn {
class InferenceEngine;
}

// Decoder kinds and their options. Kinds are the tsr_decoder_kind numbers, taken as plain
// integers so that any value a caller passes is handled.
namespace tsr::decoders::registry {

// Only what the caller set; an absent name means the default applies.
struct OptionMaps {
    std::unordered_map<std::string, double> reals;
    std::unordered_map<std::string, int32_t> integers;
    std::unordered_map<std::string, bool> booleans;
    std::unordered_map<std::string, std::string> texts;
};

// The value set under name, or the fallback.
double realOr(const OptionMaps& maps, const std::string& name, double fallback);
int32_t integerOr(const OptionMaps& maps, const std::string& name, int32_t fallback);
bool booleanOr(const OptionMaps& maps, const std::string& name, bool fallback);
std::string textOr(const OptionMaps& maps, const std::string& name, const std::string& fallback);

// The name by which scripts select a kind ("auto", "mono", "ntsc2d", ...); empty for
// TSR_DEC_NONE and unknown values.
std::string_view kindName(int32_t kind);
std::optional<int32_t> kindFromName(std::string_view name);
// Every named kind, in the order of their numbers.
std::span<const int32_t> kinds();
// Whether this build decodes the kind; AUTO and NONE count as available.
bool kindIsAvailable(int32_t kind);

// TSR_DEC_AUTO becomes the usual decoder of the system; any other kind is returned unchanged.
int32_t resolveAuto(int32_t kind, metadata::VideoSystem system);
bool kindUsesNn(int32_t kind);
bool optionApplies(int32_t kind, std::string_view name, OptionType type);

// A new unconfigured decoder, or null for AUTO, NONE, unknown kinds and kinds not built here.
std::unique_ptr<Decoder> build(int32_t kind, const OptionMaps& maps);

// Hands a shared engine to a neural decoder; a null engine is always accepted.
bool applyNnModel(int32_t kind, Decoder& decoder, const std::shared_ptr<nn::InferenceEngine>& engine);

// From "color_difference_precision" and "broadcast_scaling_precision"; unset or unknown texts
// give modern and scientific.
color::ColorConversion colorConversionFor(const OptionMaps& maps);

// "chroma_ident_mode": porch 1, bottles 2, manual 3, anything else 0 (automatic).
int32_t chromaIdentModeFrom(const OptionMaps& maps);
// "chroma_ident_manual": 1 for "dr_first", else 0 (Db first).
int32_t chromaIdentManualFrom(const OptionMaps& maps);

}  // namespace tsr::decoders::registry
