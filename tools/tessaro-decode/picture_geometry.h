#pragma once
#include <cstdint>
#include <string>

#include "tessaro/tessaro.h"

namespace tsr::cli {

struct Ratio {
    int32_t num = 0;
    int32_t den = 1;
};

// What a player needs to show decoded frames: size, rate, field order and pixel shape.
struct PictureGeometry {
    int32_t width = 0;
    int32_t height = 0;
    Ratio frameRate;
    Ratio pixelAspect;
    bool topFieldFirst = true;  // the first output row comes from the first field
};

// The committed decoder's output size and the library's picture facts.
PictureGeometry pictureGeometry(const tsr_decoder* decoder);

// The YUV4MPEG2 stream header the library's output writer defines, line feed included; empty
// for pixel formats that YUV4MPEG2 cannot carry (only yuv444p16 and gray16 can).
std::string y4mStreamHeader(const PictureGeometry& geometry, int32_t pixelFormat);

}  // namespace tsr::cli
