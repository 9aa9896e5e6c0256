#pragma once
#include <cstdint>

#include "metadata/core.h"
#include "output/color_conversion.h"
#include "output/component_frame.h"

namespace tsr::output {

// Draws diagnostic shapes straight into a component frame, in its own sample units.
// Holds pointers into the frame and the parameters: both must outlive the canvas.
class FrameCanvas {
public:
    struct Colour {
        double y;
        double u;
        double v;
    };

    FrameCanvas(ComponentFrame& frame, const metadata::VideoParameters& videoParameters,
                const color::ColorConversion& colorConversion);

    // The active picture: inclusive frame lines, samples [left, right).
    int32_t top() const { return params_->firstActiveFrameLine; }
    int32_t bottom() const { return params_->lastActiveFrameLine; }
    int32_t left() const { return params_->activeVideoStart; }
    int32_t right() const { return params_->activeVideoEnd; }

    // Full-scale 16-bit RGB or grey mapped onto black .. white.
    Colour rgb(uint16_t r, uint16_t g, uint16_t b) const;
    Colour grey(uint16_t value) const;

    // Points outside the frame are skipped.
    void drawPoint(int32_t x, int32_t y, const Colour& colour);
    // Outline only; nothing when w or h is not positive.
    void drawRectangle(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& colour);
    void fillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& colour);

private:
    void fill(int64_t x, int64_t y, int64_t w, int64_t h, const Colour& colour);

    double* yPlane_;
    double* uPlane_;  // null for a luma-only frame
    double* vPlane_;
    int32_t width_;
    int32_t height_;
    double range_;
    double black_;
    const metadata::VideoParameters* params_;
    color::ColorConversion conversion_;
};

}  // namespace tsr::output
