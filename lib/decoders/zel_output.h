#pragma once
#include <cstdint>
#include <functional>

#include "engine/plane.h"
#include "metadata/core.h"
#include "output/component_frame.h"

// The engine's luma and baseband chroma (IRE) written into a component frame's active window.
namespace tsr::decoders::zel {

// One decoded row of the active picture: luma and chroma, `width` samples each.
struct DecodedRow {
    const float* luma = nullptr;
    const ::zel::Complex* chroma = nullptr;
    int32_t width = 0;
};

// Initialises the frame and fills every active frame line for which `rowOf`(frame line) gives a
// row (a null luma leaves the line as initialised); chroma is scaled by `chromaGain`.
void writeComponentFrame(const metadata::VideoParameters& videoParameters, double chromaGain,
                         const std::function<DecodedRow(int32_t)>& rowOf, output::ComponentFrame& frame);

}  // namespace tsr::decoders::zel
