#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/nntransform3d_tile_kernels.h"
#include "decoders/nntransform3d_window.h"

namespace tsr::decoders::nntransform3d {

// Each depth slice of a tile carries samples on the rows of one field only, every other tile row,
// so a tile is held packed: [slice][its 8 rows][16 samples]. Slices 0 and 2 (first field) sit on
// the tile rows of one parity, slices 1 and 3 on the other.
inline constexpr int kPackedRows = kRows / 2;
inline constexpr int kSliceSize = kPackedRows * kSamples;
inline constexpr int kPackedSize = kDepth * kSliceSize;
// Tiles transformed together, side by side.
inline constexpr int kLanes = kernels::kLanes;

// The 4 x 16 x 16 DFT of a group of packed tiles, the model's view of each, and the real part of
// the inverse of each gained spectrum, computed without the empty rows by fixed-size transforms
// (nntransform3d_tile_kernels). Buffers are made once.
class TileBatch {
public:
    using Real = kernels::Real;

    // `firstFieldRowParity`: the tile row parity (0 or 1) of the rows slices 0 and 2 carry.
    // `groups`: how many groups of lanes keep their spectra between forward() and inverse(), so
    // that the model can gain the tiles of several groups in one run.
    explicit TileBatch(int firstFieldRowParity, int groups = 1);

    // A lane's packed tile, for the windowed, mean-removed samples (a lane left as it was
    // transforms whatever it last held; its results are simply not read).
    Real* tile(int lane) { return tiles_.data() + static_cast<size_t>(lane) * kPackedSize; }
    // The lanes' spectra into `group`. The magnitudes the model sees are divided by `scale`
    // unless it is 1.
    void forward(double scale, int group = 0);
    // The model's input for one lane of the last forward(): channel 0 the magnitude of every bin in [depth][row][sample]
    // order; channel 1 the magnitude at [(2 - d) % 4][(16 - r) % 16][(8 - c) % 16].
    void modelInput(int lane, float* input) const;
    // The lane's gains, 1024 in the model's order.
    void setGains(int lane, const float* gains);
    // The inverse of `group`'s spectra for slices `firstSlice`..3 (0: both frames, 2: the next
    // frame only); the spectra are used up.
    void inverse(int firstSlice, int group = 0);
    // After inverse(): a lane's unnormalised (x 1024) real inverse, packed like its tile.
    const Real* result(int lane) const { return results_.data() + static_cast<size_t>(lane) * kPackedSize; }

private:
    Real* spectrumRe(int group) { return spectrumRe_.data() + static_cast<size_t>(group) * kernels::kColumnsSize; }
    Real* spectrumIm(int group) { return spectrumIm_.data() + static_cast<size_t>(group) * kernels::kColumnsSize; }

    int parity_;
    std::vector<Real> tiles_;
    std::vector<Real> rows_;
    std::vector<Real> scratchRe_, scratchIm_;
    std::vector<Real> spectrumRe_, spectrumIm_;
    std::vector<Real> magnitudes_;
    std::vector<float> modelGains_;
    std::vector<Real> gains_;
    std::vector<Real> samples_;
    std::vector<Real> results_;
};

}  // namespace tsr::decoders::nntransform3d
