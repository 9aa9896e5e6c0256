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

// From the capture's info, the committed output size and the active frame lines in force
// (the capture's own unless the crop options replaced them). The output writer pads the active
// rows one at a time, on top while their count is odd, which decides the field order.
PictureGeometry pictureGeometry(const tsr_video_info& info, const tsr_decoder_output_info& output,
                                int32_t firstActiveFrameLine, int32_t lastActiveFrameLine);

// The YUV4MPEG2 stream header the library's output writer defines, line feed included; empty
// for pixel formats that YUV4MPEG2 cannot carry (only yuv444p16 and gray16 can).
std::string y4mStreamHeader(const PictureGeometry& geometry, int32_t pixelFormat);

}  // namespace tsr::cli
