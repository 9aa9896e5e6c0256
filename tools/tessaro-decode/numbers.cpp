/*
 * Strict conversions of option text to numbers and booleans, in which an empty optional stands for
 * any text that does not fit.
 */
#include "numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace tsr::cli {

namespace {

template <typename T>
std::optional<T> parseWhole(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and skips neither blanks nor a plus sign, so " 5" and "+5"
    // fail. A value too large for T sets the error and fails too.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int64_t> parseInteger(std::string_view text) { return parseWhole<int64_t>(text); }

std::optional<double> parseReal(std::string_view text) {
    const std::optional<double> value = parseWhole<double>(text);
    // from_chars reads "inf" and "nan" as valid doubles, so they are turned away here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<bool> parseBoolean(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") return true;
    if (lower == "false" || lower == "no" || lower == "off" || lower == "0") return false;
    return std::nullopt;
}

}  // namespace tsr::cli
