#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decoders/comb.h"
#include "decoders/nntransform3d_model.h"
#include "decoders/nntransform3d_tile_fft.h"
#include "nn/inference_engine.h"

namespace tsr::decoders::nntransform3d {

// Overlap-add sum of one frame's 3-D chroma, frame rows x field width.
struct Accumulator {
    std::vector<double> chroma;
    bool failed = false;  // a transform it depends on did not run: the frame falls back to 2-D

    void reset(size_t size);
};

// Groups of tiles whose spectra wait for one run of a model that takes batches: 32 tiles, enough
// to spread the run's fixed cost, few enough that the model's tensors stay in the cache.
inline constexpr int kBatchGroups = 4;

// What one comb needs to run the transform steps, made once for its geometry: the tile transform,
// the packed windows, the model and the summed window energy.
class Workspace {
public:
    explicit Workspace(const metadata::VideoParameters& params);

    const metadata::VideoParameters& params() const { return params_; }
    TileBatch& batch() { return batch_; }
    // The sine-window product of every packed tile entry.
    const std::array<double, kPackedSize>& windows() const { return windows_; }
    // The model of `engine` (its runtime side `ort`), made on first use and again when the engine changes.
    GainModel& model(const std::shared_ptr<nn::InferenceEngine>& engine, nn::OrtEngine& ort);
    // The frame's 3-D chroma on one active row: its accumulated chroma divided by the window energy
    // summed over every tile entry that adds into the sample (both steps of the frame together),
    // or 0 where no tile reached it.
    void chromaRow(int32_t row, const double* sums, double* out) const;
    // The two frames' sums of a step, reused from batch to batch.
    std::array<Accumulator, 2>& sums() { return sums_; }

    // The decode path asks for one frame after another, and the first step of a batch is then the
    // last step of the one before. Its sums of the next frame are kept with the two frames' active
    // samples, and taken (swapped into `sums`) only when the same engine meets the same samples.
    void carry(const comb::Comb::FrameBuffer& current, const comb::Comb::FrameBuffer& next,
               const nn::InferenceEngine* engine, Accumulator& sums);
    bool takeCarried(const comb::Comb::FrameBuffer& current, const comb::Comb::FrameBuffer& next,
                     const nn::InferenceEngine* engine, Accumulator& sums);

private:
    metadata::VideoParameters params_;
    TileBatch batch_;
    std::array<double, kPackedSize> windows_{};
    std::unique_ptr<GainModel> model_;
    std::vector<double> rowEnergy_;     // per frame row
    std::vector<double> sampleEnergy_;  // per sample
    std::array<double, 2> depthEnergy_{};  // per field
    std::array<Accumulator, 2> sums_;
    struct CarriedStep {
        const nn::InferenceEngine* engine = nullptr;  // null: nothing carried
        std::vector<uint16_t> current;
        std::vector<uint16_t> next;
        Accumulator sums;
    } carried_;
};

// One step of the transform: tiles over the current frame and the next, each spectrum gained by
// the model, added into the frames' sums (a null sum is a frame not decoded: its half of the
// inverse is skipped). False, after a warning, when the model could not be run; the sums are then
// incomplete.
bool split3DnnTransform(Workspace& workspace, const comb::Comb::FrameBuffer& current, Accumulator* currentSums,
                        const comb::Comb::FrameBuffer& next, Accumulator* nextSums,
                        const std::shared_ptr<nn::InferenceEngine>& engine, std::mutex& mutex, double inputScale);

}  // namespace tsr::decoders::nntransform3d
