/*
 * Builds the text that lists the options of one decoder kind. optionList walks the library's
 * option table, keeps the entries whose kind mask includes the decoder, and has line format each
 * one from its type, accepted values, range and default.
 */
#include "option_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tessaro/tessaro.h"

namespace tsr::cli {

namespace {

const char* typeName(int32_t type) {
    switch (type) {
        case TSR_OPTION_REAL: return "number";
        case TSR_OPTION_INT: return "whole number";
        case TSR_OPTION_BOOL: return "true or false";
        default: return "text";
    }
}

// %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", while 1000000 becomes
// "1e+06".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "from 0 to 1024", "0 or more", or nothing for an unbounded number.
std::string range(const tsr_option_info& option) {
    // A limit that is infinite or NaN counts as absent.
    const bool low = std::isfinite(option.minimum);
    const bool high = std::isfinite(option.maximum);
    if (low && high) return ", from " + number(option.minimum) + " to " + number(option.maximum);
    if (low) return ", " + number(option.minimum) + " or more";
    if (high) return ", " + number(option.maximum) + " or less";
    return "";
}

std::string line(const tsr_option_info& option) {
    std::string text = "  " + std::string(option.name);
    // Pads to column 32 but keeps at least one space. A 10-letter name gives 12 characters and is
    // padded to 32; a 31-letter name gives 33 and grows to 34.
    text.resize(std::max<size_t>(text.size() + 1, 32), ' ');
    text += typeName(option.type);
    // An empty string, not a null pointer, marks missing values here and a missing default below.
    if (*option.values) text += " (" + std::string(option.values) + ")";
    if (option.type == TSR_OPTION_REAL || option.type == TSR_OPTION_INT) text += range(option);
    text += "; default " + std::string(*option.default_value ? option.default_value : "none") + "\n";
    return text;
}

}  // namespace

std::string optionList(int32_t kind) {
    const char* name = tsr_decoder_kind_name(kind);
    std::string text = "Options of the " + std::string(name ? name : "?") + " decoder" +
                       (tsr_decoder_kind_is_available(kind) ? "" : " (not available in this build)") +
                       ", set with --set NAME=VALUE (or the named flags of --help):\n";
    for (int32_t i = 0; i < tsr_option_count(); ++i) {
        tsr_option_info option{};
        // Bit number `kind` of the mask tells whether the decoder takes the option. A mask of
        // binary 1010 shifted right by 3 leaves 1, so kind 3 is listed; shifted by 2 it leaves
        // binary 10, so kind 2 is not.
        if (tsr_option_at(i, &option) == TSR_OK && (option.kinds >> kind & 1u)) text += line(option);
    }
    return text;
}

}  // namespace tsr::cli
