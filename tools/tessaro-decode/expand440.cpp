/*
 * Turns one decoded 4:4:0 frame into a list of byte ranges for 4:4:4 16-bit output. Luma is
 * referenced where the frame holds it, while both chroma planes are rebuilt in a buffer the object
 * keeps between calls. Each output row is first matched to the component it carries and to its row
 * in that component's plane; only then can the missing rows be interpolated. The ranges point into
 * the frame and into that buffer, so both must stay untouched until the write is done.
 */
#include "expand440.h"

#include <algorithm>

namespace tsr::cli {
namespace {

constexpr uint16_t kNeutral = 32768;

bool failed(std::string& error) {
    error = tsr_last_error();
    return false;
}

struct Plane {
    const uint16_t* data = nullptr;
    ptrdiff_t stride = 0;  // in samples
    const uint16_t* row(int32_t r) const { return data + r * stride; }
};

bool planeOf(const tsr_frame* frame, int32_t plane, Plane& out) {
    ptrdiff_t strideBytes = 0;
    if (tsr_frame_get_plane(frame, plane, &out.data, &strideBytes) != TSR_OK) return false;
    // The library reports strides in bytes, but row() steps through uint16_t samples.
    out.stride = strideBytes / static_cast<ptrdiff_t>(sizeof(uint16_t));
    return true;
}

}  // namespace

bool Expand440::frameBytes(const tsr_frame* frame, std::vector<iovec>& pieces, std::string& error) {
    tsr_frame_info info{};
    if (tsr_frame_get_info(frame, &info) != TSR_OK) return failed(error);
    const int32_t width = info.width, height = info.height;
    Plane y, planes[2];
    if (!planeOf(frame, TSR_PLANE_Y, y) || !planeOf(frame, TSR_PLANE_CB, planes[0]) ||
        !planeOf(frame, TSR_PLANE_CR, planes[1]))
        return failed(error);

    // The library weaves each component's rows across the fields: even output rows and odd
    // ones in turn, each in order.
    component_.assign(static_cast<size_t>(height), -1);
    planeRow_.assign(static_cast<size_t>(height), -1);
    // A row whose query fails keeps -1 and ends up neutral; it does not fail the frame.
    for (int32_t r = 0; r < height; ++r) {
        int32_t c = -1;
        if (tsr_frame_chroma_row_component(frame, r, &c) == TSR_OK) component_[r] = c;
    }
    for (int32_t c = 0; c < 2; ++c) {
        // Each field counts its own rows: Cb on output rows 0, 1, 4 and 5 maps to plane rows 0, 1,
        // 2 and 3.
        int32_t seen[2] = {0, 0};
        for (int32_t r = 0; r < height; ++r)
            if (component_[r] == c) planeRow_[r] = 2 * seen[r & 1]++ + (r & 1);
    }

    const size_t plane = static_cast<size_t>(width) * height;
    chroma_.resize(2 * plane);
    // Null means out of the picture or carrying the other component, so neighbours can be probed
    // without bounds checks.
    const auto carried = [&](int32_t r, int32_t c) {
        return r >= 0 && r < height && component_[r] == c ? planes[c].row(planeRow_[r]) : nullptr;
    };
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < 2; ++c) {
            uint16_t* out = chroma_.data() + c * plane + static_cast<size_t>(r) * width;
            const uint16_t* own = carried(r, c);
            if (own) {
                std::copy(own, own + width, out);
                continue;
            }
            const uint16_t* above = carried(r - 2, c);
            const uint16_t* below = carried(r + 2, c);
            // One neighbour in the same field is enough to stay out of the other field.
            if (!above && !below) {
                above = carried(r - 1, c);
                below = carried(r + 1, c);
            }
            if (component_[r] < 0 || (!above && !below)) {
                std::fill(out, out + width, kNeutral);
            } else if (!above || !below) {
                std::copy(above ? above : below, (above ? above : below) + width, out);
            } else {
                // The sum is an int, so it cannot overflow; halves round up, 100 and 101 giving
                // 101.
                for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint16_t>((above[x] + below[x] + 1) / 2);
            }
        }
    }

    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
    if (y.stride == width) {
        pieces.push_back({const_cast<uint16_t*>(y.data), rowBytes * height});
    } else {
        for (int32_t r = 0; r < height; ++r) pieces.push_back({const_cast<uint16_t*>(y.row(r)), rowBytes});
    }
    pieces.push_back({chroma_.data(), 2 * plane * sizeof(uint16_t)});
    return true;
}

}  // namespace tsr::cli
