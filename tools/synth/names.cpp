/*
 * Translates the Standard and Pattern values to their text names and back. Each pair of functions
 * shares one table, so the two directions cannot disagree.
 */
#include <array>
#include <utility>

#include "synth/synth.h"

namespace tsr::synth {
namespace {

// The size is written out and must match the rows: a larger one would leave an entry with a null
// name for find to compare.
constexpr std::array<std::pair<Standard, const char*>, 4> kStandards{
    {{Standard::Pal, "pal"}, {Standard::Ntsc, "ntsc"}, {Standard::PalM, "pal-m"}, {Standard::Secam, "secam"}}};
constexpr std::array<std::pair<Pattern, const char*>, 6> kPatterns{{{Pattern::Bars, "bars"},
                                                                    {Pattern::Ramp, "ramp"},
                                                                    {Pattern::ZonePlate, "zoneplate"},
                                                                    {Pattern::Flat, "flat"},
                                                                    {Pattern::Moving, "moving"},
                                                                    {Pattern::Scene, "scene"}}};

template <typename Table, typename Value>
const char* nameOf(const Table& table, Value value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    // A value without a row yields an empty string, not null.
    return "";
}

// Value appears only in the return type, so callers must spell it out. Matching is exact and
// case-sensitive: "PAL" finds nothing.
template <typename Value, typename Table>
std::optional<Value> find(const Table& table, std::string_view name) {
    for (const auto& [v, n] : table)
        if (name == n) return v;
    return std::nullopt;
}

}  // namespace

const char* standardName(Standard standard) { return nameOf(kStandards, standard); }
const char* patternName(Pattern pattern) { return nameOf(kPatterns, pattern); }
std::optional<Standard> findStandard(std::string_view name) { return find<Standard>(kStandards, name); }
std::optional<Pattern> findPattern(std::string_view name) { return find<Pattern>(kPatterns, name); }

}  // namespace tsr::synth
