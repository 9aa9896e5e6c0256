#pragma once
#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "VapourSynth4.h"
#include "vsmap.h"

// Text options matched against a table of (name, value) aliases; several names may share a value.
namespace optiontable {

template <typename Value>
struct Alias {
    std::string_view name;
    Value value;
};

inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The argument lower-cased byte by byte; absent gives no value.
inline std::optional<std::string> getOptStringLower(const VSMap* in, const char* key, const VSAPI* api) {
    std::optional<std::string> value = vsmap::data(in, key, api);
    if (value) *value = lowered(std::move(*value));
    return value;
}

// Every name of a table, in table order, joined by ", ".
template <typename Value>
std::string names(std::span<const Alias<Value>> table) {
    std::string joined;
    for (const Alias<Value>& alias : table) {
        if (!joined.empty()) joined += ", ";
        joined += alias.name;
    }
    return joined;
}

// The value of an already lower-cased name; an unknown name throws the message that lists the table.
template <typename Value>
Value lookup(std::span<const Alias<Value>> table, const char* option, const std::string& name) {
    for (const Alias<Value>& alias : table) {
        if (alias.name == name) return alias.value;
    }
    throw std::runtime_error(std::string(option) + " value '" + name + "' not recognized; expected one of: " +
                             names(table));
}

// Reads and matches one text option; absent leaves it unset.
template <typename Value>
std::optional<Value> parseOption(const VSMap* in, const char* option, std::span<const Alias<Value>> table,
                                 const VSAPI* api) {
    const std::optional<std::string> name = getOptStringLower(in, option, api);
    if (!name) return std::nullopt;
    return lookup(table, option, *name);
}

}  // namespace optiontable
