#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "picture_geometry.h"

namespace tsr::cli {

// Writes an 8-bit RGB PNG (rows of width x 3 bytes) with the pixel shape in its pHYs chunk. The
// picture appears at `path` only once complete. On failure returns false with the reason.
bool writePng(const std::string& path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
              Ratio pixelAspect, std::string& error);

}  // namespace tsr::cli
