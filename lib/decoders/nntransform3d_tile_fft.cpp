#include "decoders/nntransform3d_tile_fft.h"

#include <cstring>

namespace tsr::decoders::nntransform3d {

namespace {

constexpr int kHalfSamples = kSamples / 2 + 1;  // sample frequencies 0..8 hold a real tile's spectrum
constexpr int kSpectrumSize = kernels::kColumnsSize;

int negated(int k, int size) { return (size - k) & (size - 1); }

}  // namespace

TileBatch::TileBatch(int firstFieldRowParity, int groups)
    : parity_(firstFieldRowParity),
      tiles_(static_cast<size_t>(kLanes) * kPackedSize),
      rows_(kernels::kRowsSize),
      scratchRe_(kSpectrumSize),
      scratchIm_(kSpectrumSize),
      spectrumRe_(static_cast<size_t>(groups) * kSpectrumSize),
      spectrumIm_(static_cast<size_t>(groups) * kSpectrumSize),
      magnitudes_(static_cast<size_t>(kLanes) * kernels::kMagnitudesPerTile),
      modelGains_(static_cast<size_t>(kLanes) * kBins),
      gains_(static_cast<size_t>(kLanes) * kBins),
      samples_(kernels::kSamplesSize),
      results_(static_cast<size_t>(kLanes) * kPackedSize) {}

void TileBatch::forward(double scale, int group) {
    kernels::packTiles(tiles_.data(), rows_.data());
    kernels::forwardRows(rows_.data(), scratchRe_.data(), scratchIm_.data());
    kernels::forwardColumns(scratchRe_.data(), scratchIm_.data(), parity_, spectrumRe(group), spectrumIm(group));
    kernels::magnitudes(spectrumRe(group), spectrumIm(group), scale, magnitudes_.data());
}

void TileBatch::modelInput(int lane, float* input) const {
    // The lane's magnitudes of P (see the kernels) by [k][j][c], forwards and backwards along c.
    using Rows = const Real(*)[kHalfSamples];
    const Real* own = magnitudes_.data() + static_cast<size_t>(lane) * kernels::kMagnitudesPerTile;
    const auto forwards = reinterpret_cast<Rows>(own);
    const auto backwards = reinterpret_cast<Rows>(own + kernels::kMagnitudesPerTile / 2);
    // Bin (k, r) of the half spectrum; tile rows 8..15 hold the values of depth k + 2.
    const auto row = [](int k, int r) { return ((k + (r >> 3) * 2) & 3) * kPackedRows + (r & 7); };
    // Each output row is two runs of 8 (frequencies 0..7 and 8..15), whose frequency 8 is then
    // set from the head row.
    constexpr size_t kRun = 8 * sizeof(float);
    for (int k = 0; k < kDepth; ++k)
        for (int r = 0; r < kRows; ++r) {
            // Sample frequencies 9..15 are the conjugates of the bins at the negated frequencies.
            float* out = input + (k * kRows + r) * kSamples;
            const Real* head = forwards[row(k, r)];
            std::memcpy(out, head, kRun);
            std::memcpy(out + 8, backwards[row(negated(k, kDepth), negated(r, kRows))], kRun);
            out[8] = head[8];
            // Channel 1 at c is channel 0 at [(2 - k) % 4][-r][(8 - c) % 16].
            float* reflected = out + kBins;
            const Real* reflectedHead = backwards[row((2 - k + kDepth) & 3, negated(r, kRows))];
            std::memcpy(reflected, reflectedHead, kRun);
            std::memcpy(reflected + 8, forwards[row((k + 2) & 3, r)], kRun);
            reflected[8] = reflectedHead[8];
        }
}

void TileBatch::setGains(int lane, const float* gains) {
    std::memcpy(modelGains_.data() + static_cast<size_t>(lane) * kBins, gains, kBins * sizeof(float));
}

void TileBatch::inverse(int firstSlice, int group) {
    kernels::interleaveGains(modelGains_.data(), gains_.data());
    kernels::foldInverse(spectrumRe(group), spectrumIm(group), gains_.data(), parity_, scratchRe_.data(),
                         scratchIm_.data());
    // The spectrum is no longer needed: it holds the columns of the inverse.
    kernels::inverseToResult(scratchRe_.data(), scratchIm_.data(), firstSlice, spectrumRe(group),
                             spectrumIm(group), samples_.data(), results_.data());
}

}  // namespace tsr::decoders::nntransform3d
