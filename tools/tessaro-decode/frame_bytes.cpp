/*
 * Describes a decoded frame as byte ranges ready for a gathered write, choosing the planes and the
 * sample size from the frame's pixel format. The ranges point into the frame's own memory, so the
 * frame must outlive their use. A failure may leave ranges of earlier planes in the list.
 */
#include "frame_bytes.h"

#include <span>

namespace tsr::cli {

namespace {

constexpr int32_t kYuv[] = {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR};
constexpr int32_t kRgb[] = {TSR_PLANE_R, TSR_PLANE_G, TSR_PLANE_B};
constexpr int32_t kLuma[] = {TSR_PLANE_Y};
constexpr int32_t kPacked[] = {TSR_PLANE_R};  // R starts the interleaved rgb48 buffer

std::span<const int32_t> planesOf(int32_t format) {
    switch (format) {
        case TSR_PIXEL_GRAY16:
        case TSR_PIXEL_GRAYS: return kLuma;
        case TSR_PIXEL_RGB48: return kPacked;
        case TSR_PIXEL_RGBS: return kRgb;
        default: return kYuv;
    }
}

bool isFloat(int32_t format) {
    return format == TSR_PIXEL_YUV444PS || format == TSR_PIXEL_RGBS || format == TSR_PIXEL_GRAYS ||
           format == TSR_PIXEL_YUV440PS;
}

bool failed(std::string& error) {
    error = tsr_last_error();
    return false;
}

}  // namespace

bool frameBytes(const tsr_frame* frame, std::vector<iovec>& pieces, std::string& error) {
    tsr_frame_info info{};
    if (tsr_frame_get_info(frame, &info) != TSR_OK) return failed(error);
    const bool floats = isFloat(info.pixel_format);
    const size_t sampleBytes = floats ? sizeof(float) : sizeof(uint16_t);
    // The plane width of rgb48 counts pixels, each holding three samples: 720 pixels make 720 * 3
    // * 2 = 4320 bytes a row.
    const size_t samplesPerPixel = info.pixel_format == TSR_PIXEL_RGB48 ? 3 : 1;
    for (const int32_t plane : planesOf(info.pixel_format)) {
        tsr_plane_info planeInfo{};
        const float* floatData = nullptr;
        const uint16_t* wordData = nullptr;
        ptrdiff_t stride = 0;
        // Rows and width come from the plane itself, since a chroma plane can have fewer rows than
        // the picture.
        if (tsr_frame_get_plane_info(frame, plane, &planeInfo) != TSR_OK) return failed(error);
        const tsr_status status = floats ? tsr_frame_get_plane_float(frame, plane, &floatData, &stride)
                                         : tsr_frame_get_plane(frame, plane, &wordData, &stride);
        if (status != TSR_OK) return failed(error);
        const size_t rowBytes = static_cast<size_t>(planeInfo.width) * samplesPerPixel * sampleBytes;
        const char* bytes = floats ? reinterpret_cast<const char*>(floatData) : reinterpret_cast<const char*>(wordData);
        // The stride is in bytes here. Without padding the whole plane is one range; otherwise
        // each row gets its own, which keeps the padding out of the output.
        if (static_cast<size_t>(stride) == rowBytes) {
            pieces.push_back({const_cast<char*>(bytes), rowBytes * static_cast<size_t>(planeInfo.rows)});
            continue;
        }
        for (int32_t row = 0; row < planeInfo.rows; ++row)
            pieces.push_back({const_cast<char*>(bytes + row * stride), rowBytes});
    }
    return true;
}

}  // namespace tsr::cli
