#pragma once
#include <cctype>
#include <string_view>

namespace tsr::detail {

// Names of the interface are accepted in lower case or entirely in upper case.
inline bool matchesName(std::string_view text, std::string_view name) {
    if (text == name) return true;
    if (text.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (text[i] != static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])))) return false;
    return true;
}

}  // namespace tsr::detail
