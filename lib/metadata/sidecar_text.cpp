/*
 * Turns bytes of unknown content into printable message text. The cut is chosen on the original
 * bytes first and each kept byte is escaped afterwards, so the result can be longer than the
 * limit.
 */
#include "metadata/sidecar_text.h"

#include <cstdio>

namespace tsr::metadata {
namespace {

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
    if (c >= 0x20 && c != 0x7f) {
        out += static_cast<char>(c);
        return;
    }
    // Backslash, x, two hex digits and the terminating null fill the five bytes exactly.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

// A cut inside a UTF-8 sequence would leave half a character; back up to its first byte.
size_t cutAt(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // With limit 200 and a two-byte character at 199 and 200, the cut moves back to 199.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string escapedSidecarText(std::string_view text, size_t limit) {
    const size_t kept = cutAt(text, limit);
    std::string out;
    out.reserve(kept + 32);
    for (size_t i = 0; i < kept; ++i) appendEscaped(out, static_cast<unsigned char>(text[i]));
    if (kept < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string quotedSidecarText(std::string_view text, size_t limit) {
    std::string quoted(1, '\'');
    quoted += escapedSidecarText(text, limit);
    quoted += '\'';
    return quoted;
}

}  // namespace tsr::metadata
