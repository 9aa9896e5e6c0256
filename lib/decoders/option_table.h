#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Every named option of a decoder handle, described once: what the interface lists, what the
// handle accepts for each kind and what the tools offer their users all come from here.
namespace tsr::decoders::registry {

enum class OptionType : int32_t { Real = 0, Integer = 1, Boolean = 2, Text = 3 };

// Sets of kinds as bit masks over the kind numbers (all below 64).
using KindSet = uint64_t;

bool kindInSet(KindSet set, int32_t kind);

struct OptionInfo {
    std::string_view name;
    OptionType type;
    KindSet kinds;
    // The default in the option's own text form, or a phrase in parentheses when it is derived.
    std::string_view defaultValue;
    // Inclusive bounds of a number; infinite when unbounded.
    double minimum;
    double maximum;
    // Text options with a closed set of values: the values joined by '|'; empty otherwise.
    std::string_view values;
};

std::span<const OptionInfo> optionTable();
const OptionInfo* findOption(std::string_view name);

}  // namespace tsr::decoders::registry
