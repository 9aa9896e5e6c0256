/*
 * Gives C callers read access to a decoded frame and releases it. The 16-bit formats keep their
 * samples in one buffer, in which planeOffset16 locates a plane, while the float formats have a
 * separate buffer per plane. The two plane accessors therefore each refuse the other's formats.
 * The pointers they return lead into the frame itself and must not be used after tsr_frame_free,
 * which may pass the frame to a pool for reuse.
 */
#include <memory>
#include <string>

#include "base/guard.h"
#include "pipeline/decoder_handle.h"

using tsr::detail::set_error;

namespace {

tsr_status nullArgument(const char* entry) {
    return set_error(TSR_E_INVALID_ARG, std::string("tessaro: ") + entry + ": null argument");
}

bool isYcbcr(int32_t format) {
    return format == TSR_PIXEL_YUV444P16 || format == TSR_PIXEL_YUV444PS || format == TSR_PIXEL_YUV440P16 ||
           format == TSR_PIXEL_YUV440PS;
}

bool isRgb(int32_t format) { return format == TSR_PIXEL_RGB48 || format == TSR_PIXEL_RGBS; }

// A format outside the three families has no valid plane, so the answer is false.
bool planeValid(int32_t format, int32_t plane) {
    if (tsr::pipeline::isGreyFormat(format)) return plane == TSR_PLANE_Y;
    if (isRgb(format)) return plane == TSR_PLANE_R || plane == TSR_PLANE_G || plane == TSR_PLANE_B;
    if (isYcbcr(format)) return plane == TSR_PLANE_Y || plane == TSR_PLANE_CB || plane == TSR_PLANE_CR;
    return false;
}

bool is440(int32_t format) { return format == TSR_PIXEL_YUV440P16 || format == TSR_PIXEL_YUV440PS; }

// Samples from the start of the 16-bit buffer to the plane's first sample.
size_t planeOffset16(const tsr_frame& frame, int32_t plane) {
    const size_t w = static_cast<size_t>(frame.planeWidth);
    const size_t area = w * static_cast<size_t>(frame.planeHeight);
    switch (frame.pixelFormat) {
        case TSR_PIXEL_RGB48:
            // RGB48 is interleaved, so a plane starts 0, 1 or 2 samples in, and its next sample is
            // three further on.
            return static_cast<size_t>(plane - TSR_PLANE_R);
        case TSR_PIXEL_YUV440P16:
            // Cb and Cr may have different row counts, so Cr starts after the Cb rows actually
            // stored. With width 4, height 6 and 3 Cb rows, Cb starts at 24 and Cr at 24 + 12 =
            // 36.
            if (plane == TSR_PLANE_CR) return area + w * static_cast<size_t>(frame.layout440.cbRows);
            return plane == TSR_PLANE_CB ? area : 0;
        default:
            // Full-size planes lie one after another, so the plane number is the multiplier. This
            // relies on Y, Cb and Cr being numbered 0, 1 and 2.
            return area * static_cast<size_t>(plane);
    }
}

const char* invalidPlane16Message(int32_t format) {
    switch (format) {
        case TSR_PIXEL_YUV444P16:
            return "tsr_frame_get_plane: plane not valid for YUV444P16";
        case TSR_PIXEL_RGB48:
            return "tsr_frame_get_plane: plane not valid for RGB48";
        case TSR_PIXEL_GRAY16:
            return "tsr_frame_get_plane: GRAY16 only has TSR_PLANE_Y";
        // Stands for YUV440P16, since tsr_frame_get_plane turns away unknown formats before asking
        // for a message.
        default:
            return "tsr_frame_get_plane: plane not valid for YUV440P16";
    }
}

const char* invalidPlaneFloatMessage(int32_t format) {
    if (format == TSR_PIXEL_GRAYS) return "tsr_frame_get_plane_float: TSR_PIXEL_GRAYS only has TSR_PLANE_Y";
    if (format == TSR_PIXEL_RGBS) return "tsr_frame_get_plane_float: TSR_PIXEL_RGBS plane must be R, G, or B";
    return "tsr_frame_get_plane_float: Y'CbCr float frame plane must be Y, Cb, or Cr";
}

}  // namespace

extern "C" {

tsr_status tsr_frame_get_info(const tsr_frame* frame, tsr_frame_info* out) {
    if (!frame || !out) return nullArgument("tsr_frame_get_info");
    *out = frame->info;
    return TSR_OK;
}

tsr_status tsr_frame_get_plane_info(const tsr_frame* frame, int32_t plane, tsr_plane_info* out) {
    if (!frame || !out) return nullArgument("tsr_frame_get_plane_info");
    if (!planeValid(frame->pixelFormat, plane))
        return set_error(TSR_E_INVALID_ARG, "tsr_frame_get_plane_info: plane not valid for the frame's pixel format");
    // Starts as a full-height plane beginning at row 0; just the 4:4:0 chroma planes replace the
    // row count and first row, each with its own values.
    tsr_plane_info info{frame->planeWidth, frame->planeHeight, 0};
    if (is440(frame->pixelFormat) && plane == TSR_PLANE_CB) {
        info.rows = frame->layout440.cbRows;
        info.first_row = frame->layout440.firstCbRow;
    } else if (is440(frame->pixelFormat) && plane == TSR_PLANE_CR) {
        info.rows = frame->layout440.crRows;
        info.first_row = frame->layout440.firstCrRow;
    }
    *out = info;
    return TSR_OK;
}

// The stride is in bytes, not samples. A frame 720 wide gives 720 * 6 = 4320 for RGB48, where a
// pixel holds three 16-bit samples, and 720 * 2 = 1440 for the others. Both outputs are cleared
// before the format checks, so a refused call leaves null and 0.
tsr_status tsr_frame_get_plane(const tsr_frame* frame, int32_t plane, const uint16_t** data, ptrdiff_t* stride) {
    if (!frame || !data || !stride) return nullArgument("tsr_frame_get_plane");
    *data = nullptr;
    *stride = 0;
    const int32_t format = frame->pixelFormat;
    if (tsr::pipeline::isFloatFormat(format))
        return set_error(TSR_E_INVALID_ARG, "tsr_frame_get_plane: use tsr_frame_get_plane_float for float pixel formats");
    // Comes before the plane check so that an unknown format is reported as an internal error and
    // not blamed on the caller's plane argument.
    if (format != TSR_PIXEL_YUV444P16 && format != TSR_PIXEL_RGB48 && format != TSR_PIXEL_GRAY16 &&
        format != TSR_PIXEL_YUV440P16)
        return set_error(TSR_E_INTERNAL, "tsr_frame_get_plane: unknown pixel format");
    if (!planeValid(format, plane)) return set_error(TSR_E_INVALID_ARG, invalidPlane16Message(format));
    *data = frame->samples.data() + planeOffset16(*frame, plane);
    *stride = static_cast<ptrdiff_t>(frame->planeWidth) * (format == TSR_PIXEL_RGB48 ? 6 : 2);
    return TSR_OK;
}

tsr_status tsr_frame_get_plane_float(const tsr_frame* frame, int32_t plane, const float** data,
                                     ptrdiff_t* stride) {
    if (!frame || !data || !stride) return nullArgument("tsr_frame_get_plane_float");
    *data = nullptr;
    *stride = 0;
    const int32_t format = frame->pixelFormat;
    if (!tsr::pipeline::isFloatFormat(format))
        return set_error(TSR_E_INVALID_ARG, "tsr_frame_get_plane_float: frame is not a float pixel format");
    if (!planeValid(format, plane)) return set_error(TSR_E_INVALID_ARG, invalidPlaneFloatMessage(format));
    // The RGB plane constants are shifted to start at 0; Y'CbCr and grey plane numbers index the
    // buffers directly. Each buffer holds one component, so the stride is four bytes per sample
    // for RGB too.
    const int32_t index = isRgb(format) ? plane - TSR_PLANE_R : plane;
    *data = frame->planes[static_cast<size_t>(index)].data();
    *stride = static_cast<ptrdiff_t>(frame->planeWidth) * 4;
    return TSR_OK;
}

tsr_status tsr_frame_chroma_row_component(const tsr_frame* frame, int32_t row, int32_t* component) {
    if (!frame || !component) return nullArgument("tsr_frame_chroma_row_component");
    // An empty table means the frame has no line-sequential chroma at all, which is reported
    // differently from a bad row number.
    if (frame->chromaRows.empty())
        return set_error(TSR_E_UNSUPPORTED,
                         "tsr_frame_chroma_row_component: frame does not carry line-sequential chroma");
    if (row < 0 || static_cast<size_t>(row) >= frame->chromaRows.size())
        return set_error(TSR_E_OUT_OF_RANGE, "tsr_frame_chroma_row_component: frame_row out of range");
    const uint8_t entry = frame->chromaRows[static_cast<size_t>(row)];
    // 0 and 1 name the component; a larger entry marks a row without decoded chroma, and the
    // caller's output is then left unwritten.
    if (entry > 1)
        return set_error(TSR_E_OUT_OF_RANGE, "tsr_frame_chroma_row_component: no chroma was decoded for this row");
    *component = entry;
    return TSR_OK;
}

tsr_status tsr_frame_get_chroma_ident(const tsr_frame* frame, tsr_chroma_ident* out) {
    if (!frame || !out) return nullArgument("tsr_frame_get_chroma_ident");
    // The flag is tested first so that an ident which was not filled in is never copied out.
    if (!frame->chromaIdentValid)
        return set_error(TSR_E_UNSUPPORTED, "tsr_frame_get_chroma_ident: frame does not carry line-sequential chroma");
    *out = frame->chromaIdent;
    return TSR_OK;
}

void tsr_frame_free(tsr_frame* frame) {
    // Takes ownership at once, so a frame without a pool is deleted on return. Null is accepted
    // and does nothing.
    std::unique_ptr<tsr_frame> owned(frame);
    if (!owned) return;
    // The pool pointer is copied out of the frame first. This keeps the pool alive during giveBack
    // even if the frame held the last reference to it, as it may when the decoder has already been
    // freed.
    if (std::shared_ptr<tsr::pipeline::FramePool> pool = owned->pool) pool->giveBack(std::move(owned));
}

}  // extern "C"
