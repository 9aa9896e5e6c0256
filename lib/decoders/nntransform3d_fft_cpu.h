#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "decoders/comb.h"
#include "nn/inference_engine.h"

namespace tsr::decoders::nntransform3d {

// Overlap-add sums of one frame's 3-D chroma, frame rows x field width: the chroma is sum / weight.
struct Accumulator {
    std::vector<double> chroma;
    std::vector<double> weight;
    bool failed = false;  // a transform it depends on did not run: the frame falls back to 2-D

    void reset(size_t size);
};

// One step of the transform: tiles over the current frame and the next, each spectrum gained by
// the model, added into both frames' accumulators. False, after a warning, when the model could
// not be run; the accumulators are then incomplete.
bool split3DnnTransform(const comb::Comb::FrameBuffer& current, Accumulator& currentSums, const comb::Comb::FrameBuffer& next,
                        Accumulator& nextSums, const metadata::VideoParameters& params, nn::InferenceEngine& engine,
                        std::mutex& mutex, double inputScale);

// The model's input for one spectrum: channel 0 the bin magnitudes / scale, channel 1 the same
// reflected to [(2 - d) mod 4][(16 - r) mod 16][(8 - c) mod 16].
void buildModelInput(const double (*spectrum)[2], double inputScale, float* input);

}  // namespace tsr::decoders::nntransform3d
