#include "picture_geometry.h"

namespace tsr::cli {

PictureGeometry pictureGeometry(const tsr_video_info& info, const tsr_decoder_output_info& output,
                                int32_t firstActiveFrameLine, int32_t lastActiveFrameLine) {
    const bool lines625 = info.standard == TSR_STD_PAL || info.standard == TSR_STD_SECAM;
    PictureGeometry g;
    g.width = output.width;
    g.height = output.height;
    g.frameRate = lines625 ? Ratio{25, 1} : Ratio{30000, 1001};
    if (lines625)
        g.pixelAspect = info.is_widescreen ? Ratio{865, 779} : Ratio{259, 311};
    else
        g.pixelAspect = info.is_widescreen ? Ratio{25, 22} : Ratio{352, 413};
    int32_t topPadding = 0;
    for (int32_t rows = lastActiveFrameLine - firstActiveFrameLine + 1; rows < output.height; ++rows)
        if (rows % 2 != 0) ++topPadding;
    g.topFieldFirst = firstActiveFrameLine % 2 == topPadding % 2;
    return g;
}

std::string y4mStreamHeader(const PictureGeometry& g, int32_t pixelFormat) {
    // 4:4:0 goes out as 4:4:4 (see expand440.h).
    const bool yuv = pixelFormat == TSR_PIXEL_YUV444P16 || pixelFormat == TSR_PIXEL_YUV440P16;
    const char* colour = yuv ? " C444p16 XCOLORRANGE=LIMITED"
                         : pixelFormat == TSR_PIXEL_GRAY16  ? " Cmono16 XCOLORRANGE=LIMITED"
                                                            : nullptr;
    if (!colour) return {};
    auto ratio = [](Ratio r) { return std::to_string(r.num) + ":" + std::to_string(r.den); };
    return "YUV4MPEG2 W" + std::to_string(g.width) + " H" + std::to_string(g.height) + " F" + ratio(g.frameRate) +
           (g.topFieldFirst ? " It" : " Ib") + " A" + ratio(g.pixelAspect) + colour + "\n";
}

}  // namespace tsr::cli
