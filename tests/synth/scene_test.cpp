// The seeded scene: a seed gives one picture, another seed another, and the scene moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "synth/synth.h"

namespace tsr::test {
namespace {

using tsr::synth::Capture;

Capture scene(uint32_t seed) {
    synth::Options options;
    options.standard = synth::Standard::Ntsc;
    options.pattern = synth::Pattern::Scene;
    options.frames = 2;
    options.seed = seed;
    return synth::generate(options);
}

TEST(SynthScene, TheSeedChoosesTheScene) {
    const Capture a = scene(3), again = scene(3), other = scene(4);
    EXPECT_EQ(a.truth, again.truth);
    EXPECT_EQ(a.samples, again.samples);
    EXPECT_NE(a.truth, other.truth);
}

TEST(SynthScene, TheSceneMovesFromFrameToFrame) {
    const Capture capture = scene(5);
    const size_t frame = capture.truth.size() / 2;
    const auto first = capture.truth.begin();
    EXPECT_FALSE(std::equal(first, first + frame, first + frame));
}

}  // namespace
}  // namespace tsr::test
