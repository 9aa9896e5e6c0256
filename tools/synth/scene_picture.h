#pragma once
#include <cstdint>
#include <memory>

#include "synth/picture.h"

namespace tsr::synth {

// A seeded, natural-looking scene: a tinted gradient under textured and plain shapes of many
// colours, sizes, edge softness and fine detail, each drifting at its own speed. Different seeds
// give different scenes, so one can be kept out of a training set.
std::unique_ptr<Picture> makeScene(uint32_t seed, int width, int height, double lumaLimit);

}  // namespace tsr::synth
