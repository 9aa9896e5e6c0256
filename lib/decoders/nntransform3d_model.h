#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "nn/ort_engine.h"

namespace tsr::decoders::nntransform3d {

// The gain model run on its runtime session directly, with its input, names and run options made
// once. A model whose input has a dynamic first dimension gains many tiles per run (its fixed cost
// in the runtime is paid once for them all); any other model one tile per run, as the contract's
// shape (1, 2, 4, 16, 16) asks.
class GainModel {
public:
    // `capacity`: the most tiles a model that takes batches is given at once.
    GainModel(std::shared_ptr<nn::InferenceEngine> engine, nn::OrtEngine& ort, int capacity);

    const nn::InferenceEngine* engine() const { return engine_.get(); }
    // Tiles per run: the capacity, or 1.
    int batchTiles() const { return batchTiles_; }
    // Tile `tile`'s input of the next run: two channels of 1024 magnitudes.
    float* input(int tile) { return input_.data() + static_cast<size_t>(tile) * kInputPerTile; }
    // Runs the model on tiles 0..count-1 (at most batchTiles()) under `mutex`; the gains of tile i
    // start at i x gainStride() of the result. Throws std::runtime_error when a tile gets fewer
    // than 1024 gains.
    const float* run(int count, std::mutex& mutex);
    size_t gainStride() const { return gainStride_; }

private:
    static constexpr size_t kInputPerTile = 2 * 1024;

    std::shared_ptr<nn::InferenceEngine> engine_;
    Ort::Session& session_;
    const Ort::MemoryInfo& memoryInfo_;
    int batchTiles_;
    std::vector<float> input_;
    Ort::RunOptions runOptions_;
    // For the last count run: the input wrapped around input_, and the output the runtime made on
    // the first such run, which later runs fill in place.
    int count_ = 0;
    Ort::Value inputValue_{nullptr};
    Ort::Value outputValue_{nullptr};
    size_t gainStride_ = 0;
};

}  // namespace tsr::decoders::nntransform3d
