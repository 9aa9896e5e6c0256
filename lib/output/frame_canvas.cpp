/*
 * Draws points, outlines and filled boxes by overwriting samples in the planes of a component
 * frame. A colour is first mapped from 16-bit RGB or grey into the frame's own luma and
 * colour-difference units. Each shape then ends in fill, which clips it to the frame and writes
 * luma, plus chroma when the frame has it.
 */
#include "output/frame_canvas.h"

#include <algorithm>

namespace tsr::output {

FrameCanvas::FrameCanvas(ComponentFrame& frame, const metadata::VideoParameters& videoParameters,
                         const color::ColorConversion& colorConversion)
    : yPlane_(frame.y.data()),
      uPlane_(frame.hasChroma() ? frame.u.data() : nullptr),
      vPlane_(frame.hasChroma() ? frame.v.data() : nullptr),
      width_(frame.width),
      height_(frame.height),
      range_(static_cast<double>(videoParameters.white16bIre - videoParameters.black16bIre)),
      black_(videoParameters.black16bIre),
      params_(&videoParameters),
      conversion_(colorConversion) {}

FrameCanvas::Colour FrameCanvas::rgb(uint16_t r, uint16_t g, uint16_t b) const {
    const double rs = r * range_ / 65535.0;
    const double gs = g * range_ / 65535.0;
    const double bs = b * range_ / 65535.0;
    const double luma = conversion_.kR * rs + conversion_.kG * gs + conversion_.kB * bs;
    // Only luma gets the black offset: colour differences are centred on zero.
    return {luma + black_, (bs - luma) * conversion_.uScale, (rs - luma) * conversion_.vScale};
}

FrameCanvas::Colour FrameCanvas::grey(uint16_t value) const {
    return {value * range_ / 65535.0 + black_, 0.0, 0.0};
}

void FrameCanvas::drawPoint(int32_t x, int32_t y, const Colour& colour) { fill(x, y, 1, 1, colour); }

void FrameCanvas::drawRectangle(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& colour) {
    if (w <= 0 || h <= 0) return;
    fill(x, y, 1, h, colour);
    // The vertical strokes own the corners, so the horizontal ones start at x + 1 and are w - 2
    // long. With x = 10 and w = 5, columns 10 and 14 are drawn, then samples 11 to 13.
    if (w > 1) fill(int64_t{x} + w - 1, y, 1, h, colour);
    fill(int64_t{x} + 1, y, int64_t{w} - 2, 1, colour);
    if (h > 1) fill(int64_t{x} + 1, int64_t{y} + h - 1, int64_t{w} - 2, 1, colour);
}

void FrameCanvas::fillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& colour) {
    fill(x, y, w, h, colour);
}

// In 64 bits so that rectangles reaching past the 32-bit range clip instead of wrapping.
void FrameCanvas::fill(int64_t x, int64_t y, int64_t w, int64_t h, const Colour& colour) {
    if (w <= 0 || h <= 0) return;
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + w, width_);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + h, height_);
    // A box wholly left or right of the frame would give std::fill a reversed range.
    if (x0 >= x1) return;
    for (int64_t row = y0; row < y1; ++row) {
        const int64_t at = row * width_;
        std::fill(yPlane_ + at + x0, yPlane_ + at + x1, colour.y);
        if (!uPlane_) continue;
        std::fill(uPlane_ + at + x0, uPlane_ + at + x1, colour.u);
        std::fill(vPlane_ + at + x0, vPlane_ + at + x1, colour.v);
    }
}

}  // namespace tsr::output
