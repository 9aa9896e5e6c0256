/*
 * Supplies the output tests with a configured OutputWriter and a frame filled with a repeatable
 * pattern; both should be built from the same parameters so that levels and active window agree.
 */
#pragma once
#include <cstdint>

#include "metadata/core.h"
#include "output/component_frame.h"
#include "output/output_writer.h"
#include "video_fixtures.h"

namespace tsr::test {

// The default padding multiple of 1 adds no borders.
inline output::OutputWriter makeWriter(const metadata::VideoParameters& params, output::PixelFormat format,
                                       int32_t padding = 1, output::OutputClamp clamp = output::OutputClamp::None) {
    output::OutputWriter::Configuration config;
    config.pixelFormat = format;
    config.paddingAmount = padding;
    config.outputClamp = clamp;
    output::OutputWriter writer;
    writer.updateConfiguration(params, config);
    return writer;
}

// Every sample differs, and luma and chroma run past their legal ranges on both sides.
inline void fillPattern(output::ComponentFrame& frame, const metadata::VideoParameters& params) {
    const double range = params.white16bIre - params.black16bIre;
    for (int32_t r = 0; r < frame.height; ++r) {
        for (int32_t c = 0; c < frame.width; ++c) {
            const size_t i = static_cast<size_t>(r) * frame.width + c;
            // The remainder is 0 to 28, so luma spans −0.2 to 1.2 of the black-to-white range.
            frame.y[i] = params.black16bIre + range * ((c * 7 + r * 13) % 29 - 4) / 20.0;
            // A luma-only frame has empty u and v, which must not be indexed.
            if (!frame.hasChroma()) continue;
            frame.u[i] = range * ((c * 5 + r * 3) % 23 - 11) / 20.0;
            frame.v[i] = range * ((c * 11 + r * 7) % 19 - 9) / 16.0;
        }
    }
}

// init runs first because it sets the dimensions and plane sizes the fill relies on.
inline output::ComponentFrame patternFrame(const metadata::VideoParameters& params, bool lumaOnly = false) {
    output::ComponentFrame frame;
    frame.init(params, lumaOnly);
    fillPattern(frame, params);
    return frame;
}

}  // namespace tsr::test
