#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tsr::cli {

// Whole texts only: "12x" and "" are not numbers.
std::optional<int64_t> parseInteger(std::string_view text);
// Finite values only.
std::optional<double> parseReal(std::string_view text);
// "true", "yes", "on", "1" and "false", "no", "off", "0", in any case.
std::optional<bool> parseBoolean(std::string_view text);

}  // namespace tsr::cli
