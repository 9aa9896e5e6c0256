#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text read from a sidecar on its way into a message: a hostile sidecar must not be able to
// send escape sequences to a terminal or grow a message without limit.
namespace tsr::metadata {

inline constexpr size_t kSidecarTextLimit = 200;

// Control characters and backslashes escaped (\n, \t, \x1b, \\), cut after `limit` bytes of
// the original with its full length noted.
std::string escapedSidecarText(std::string_view text, size_t limit = kSidecarTextLimit);
// The same in single quotes.
std::string quotedSidecarText(std::string_view text, size_t limit = kSidecarTextLimit);

}  // namespace tsr::metadata
