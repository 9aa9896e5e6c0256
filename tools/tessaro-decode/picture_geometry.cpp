/*
 * Collects what describes the decoded picture and renders it as a YUV4MPEG2 stream header.
 * pictureGeometry merges two library queries on one decoder, and y4mStreamHeader formats the
 * result without touching the library.
 */
#include "picture_geometry.h"

#include "decoder_setup.h"
#include "handles.h"

namespace tsr::cli {

PictureGeometry pictureGeometry(const tsr_decoder* decoder) {
    const tsr_decoder_output_info output = outputInfo(decoder);
    tsr_picture_info picture{};
    if (tsr_decoder_get_picture_info(decoder, &picture) != TSR_OK) failWithLibraryError("reading the picture facts");
    PictureGeometry g;
    g.width = output.width;
    g.height = output.height;
    g.frameRate = {picture.frame_rate_num, picture.frame_rate_den};
    g.pixelAspect = {picture.sample_aspect_num, picture.sample_aspect_den};
    g.topFieldFirst = picture.top_field_first != 0;
    return g;
}

std::string y4mStreamHeader(const PictureGeometry& g, int32_t pixelFormat) {
    // 4:4:0 goes out as 4:4:4 (see expand440.h).
    const bool yuv = pixelFormat == TSR_PIXEL_YUV444P16 || pixelFormat == TSR_PIXEL_YUV440P16;
    const char* colour = yuv ? " C444p16 XCOLORRANGE=LIMITED"
                         : pixelFormat == TSR_PIXEL_GRAY16  ? " Cmono16 XCOLORRANGE=LIMITED"
                                                            : nullptr;
    // The empty result is a signal to the caller, which then writes neither a stream header nor
    // frame headers.
    if (!colour) return {};
    auto ratio = [](Ratio r) { return std::to_string(r.num) + ":" + std::to_string(r.den); };
    // A 720 by 576 picture at 25:1, top field first, with pixel aspect 16:15 and yuv444p16 gives
    // "YUV4MPEG2 W720 H576 F25:1 It A16:15 C444p16 XCOLORRANGE=LIMITED".
    return "YUV4MPEG2 W" + std::to_string(g.width) + " H" + std::to_string(g.height) + " F" + ratio(g.frameRate) +
           (g.topFieldFirst ? " It" : " Ib") + " A" + ratio(g.pixelAspect) + colour + "\n";
}

}  // namespace tsr::cli
