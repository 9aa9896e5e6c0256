/*
 * Maps pixel format names and interface codes to writer formats through one constant table,
 * searched from the top.
 */
#include "output/pixel_formats.h"

#include "base/name_match.h"
#include "tessaro/tessaro.h"

namespace tsr::output {
namespace {

// A 16-bit format and its float twin share a writer format, so only the code tells them apart:
// yuv444ps and yuv444p16 both give YUV444P16.
constexpr PixelFormatEntry kPixelFormats[] = {
    {"yuv444p16", TSR_PIXEL_YUV444P16, PixelFormat::YUV444P16}, {"yuv444ps", TSR_PIXEL_YUV444PS, PixelFormat::YUV444P16},
    {"rgb48", TSR_PIXEL_RGB48, PixelFormat::RGB48},             {"rgbs", TSR_PIXEL_RGBS, PixelFormat::RGB48},
    {"gray16", TSR_PIXEL_GRAY16, PixelFormat::GRAY16},          {"grays", TSR_PIXEL_GRAYS, PixelFormat::GRAY16},
    {"yuv440p16", TSR_PIXEL_YUV440P16, PixelFormat::YUV440P16}, {"yuv440ps", TSR_PIXEL_YUV440PS, PixelFormat::YUV440P16},
};

}  // namespace

std::span<const PixelFormatEntry> pixelFormatTable() { return kPixelFormats; }

const PixelFormatEntry* findPixelFormat(int32_t code) {
    for (const PixelFormatEntry& entry : kPixelFormats)
        if (entry.code == code) return &entry;
    // Null means an unknown code; a found entry points into the static table and is not owned by
    // the caller.
    return nullptr;
}

const PixelFormatEntry* findPixelFormat(std::string_view name) {
    for (const PixelFormatEntry& entry : kPixelFormats)
        if (detail::matchesName(name, entry.name)) return &entry;
    return nullptr;
}

}  // namespace tsr::output
