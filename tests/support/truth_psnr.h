#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "output/color_conversion.h"
#include "output/component_frame.h"
#include "synth/synth.h"

namespace tsr::test {

// Peak signal-to-noise ratio in dB of the decoded R'G'B' (0 black to 1 white) against the
// synthesiser's truth for frame `frameNumber` (1-based), over the active window less `margin`
// samples and rows on every side.
inline double truthPsnr(const synth::Capture& capture, const output::ComponentFrame& frame, int32_t frameNumber,
                        int32_t margin) {
    const metadata::VideoParameters& p = capture.metadata.getVideoParameters();
    const color::ColorConversion c = color::resolveColorConversion(color::ColorDifferencePrecision::Modern,
                                                                   color::BroadcastScalingPrecision::Scientific);
    const double range = p.white16bIre - p.black16bIre;
    const size_t plane = static_cast<size_t>(capture.truthWidth) * capture.truthHeight;
    const float* truth = capture.truth.data() + 3 * plane * (frameNumber - 1);
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t row = margin; row < capture.truthHeight - margin; ++row) {
        const int32_t frameRow = p.firstActiveFrameLine + row;
        for (int32_t column = margin; column < capture.truthWidth - margin; ++column) {
            const int32_t x = p.activeVideoStart + column;
            const double y = (frame.yRow(frameRow)[x] - p.black16bIre) / range;
            const double u = frame.uRow(frameRow)[x] / range;
            const double v = frame.vRow(frameRow)[x] / range;
            const double rgb[3] = {y + c.vToR * v, y + c.uToG * u + c.vToG * v, y + c.uToB * u};
            const size_t at = static_cast<size_t>(row) * capture.truthWidth + column;
            for (int k = 0; k < 3; ++k) {
                const double e = rgb[k] - truth[k * plane + at];
                sum += e * e;
            }
            count += 3;
        }
    }
    // A perfect match gives a large finite figure rather than infinity.
    return 10.0 * std::log10(1.0 / std::max(sum / static_cast<double>(count), 1e-20));
}

}  // namespace tsr::test
