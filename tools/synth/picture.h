#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "synth/synth.h"

namespace tsr::synth {

// A picture over the active window of interlaced frames, in gamma-corrected R'G'B' (0..1).
class Picture {
public:
    virtual ~Picture() = default;
    // The colours of one frame row (0 = first active frame line) at an instant counted in fields
    // from the start of the capture, one per sample of the window.
    virtual void row(int frameRow, int fieldTime, std::span<Rgb> out) const = 0;
};

// `lumaLimit` is the highest luma frequency in cycles per sample, which the zone plate reaches at
// its left and right edges; `seed` chooses the scene.
std::unique_ptr<Picture> makePicture(Pattern pattern, Rgb flatColour, uint32_t seed, int width, int height,
                                     double lumaLimit);

// The picture held at its first instant.
std::unique_ptr<Picture> makeStill(std::unique_ptr<Picture> moving);

}  // namespace tsr::synth
