#include "decoders/nntransform3d_tile_fft.h"

#include <cstring>

namespace tsr::decoders::nntransform3d {

namespace {

constexpr int kHalfSamples = kSamples / 2 + 1;  // sample frequencies 0..8 hold a real tile's spectrum
constexpr int kSpectrumSize = kernels::kColumnsSize;

int negated(int k, int size) { return (size - k) & (size - 1); }

}  // namespace

TileBatch::TileBatch(int firstFieldRowParity)
    : parity_(firstFieldRowParity),
      tiles_(static_cast<size_t>(kLanes) * kPackedSize),
      rows_(kernels::kRowsSize),
      scratchRe_(kSpectrumSize),
      scratchIm_(kSpectrumSize),
      spectrumRe_(kSpectrumSize),
      spectrumIm_(kSpectrumSize),
      magnitudes_(static_cast<size_t>(kLanes) * kernels::kMagnitudesPerTile),
      modelGains_(static_cast<size_t>(kLanes) * kBins),
      gains_(static_cast<size_t>(kLanes) * kBins),
      samplesRe_(kernels::kSamplesSize),
      samplesIm_(kernels::kSamplesSize),
      results_(static_cast<size_t>(kLanes) * kPackedSize) {}

void TileBatch::forward(double scale) {
    kernels::packTiles(tiles_.data(), rows_.data());
    kernels::forwardRows(rows_.data(), scratchRe_.data(), scratchIm_.data());
    kernels::forwardColumns(scratchRe_.data(), scratchIm_.data(), parity_, spectrumRe_.data(), spectrumIm_.data());
    kernels::magnitudes(spectrumRe_.data(), spectrumIm_.data(), static_cast<Real>(scale), magnitudes_.data());
}

void TileBatch::modelInput(int lane, float* input) const {
    // The lane's magnitudes of P (see the kernels) by [k][j][c], forwards and backwards along c.
    using Rows = const Real(*)[kHalfSamples];
    const Real* own = magnitudes_.data() + static_cast<size_t>(lane) * kernels::kMagnitudesPerTile;
    const auto forwards = reinterpret_cast<Rows>(own);
    const auto backwards = reinterpret_cast<Rows>(own + kernels::kMagnitudesPerTile / 2);
    // Bin (k, r) of the half spectrum; tile rows 8..15 hold the values of depth k + 2.
    const auto row = [](int k, int r) { return ((k + (r >> 3) * 2) & 3) * kPackedRows + (r & 7); };
    constexpr size_t kHead = kHalfSamples * sizeof(float), kTail = (kSamples - kHalfSamples) * sizeof(float);
    for (int k = 0; k < kDepth; ++k)
        for (int r = 0; r < kRows; ++r) {
            // Sample frequencies 9..15 are the conjugates of the bins at the negated frequencies.
            float* out = input + (k * kRows + r) * kSamples;
            std::memcpy(out, forwards[row(k, r)], kHead);
            std::memcpy(out + kHalfSamples, backwards[row(negated(k, kDepth), negated(r, kRows))] + 1, kTail);
            // Channel 1 at c is channel 0 at [(2 - k) % 4][-r][(8 - c) % 16].
            float* reflected = out + kBins;
            std::memcpy(reflected, backwards[row((2 - k + kDepth) & 3, negated(r, kRows))], kHead);
            std::memcpy(reflected + kHalfSamples, forwards[row((k + 2) & 3, r)] + 1, kTail);
        }
}

void TileBatch::setGains(int lane, const float* gains) {
    std::memcpy(modelGains_.data() + static_cast<size_t>(lane) * kBins, gains, kBins * sizeof(float));
}

void TileBatch::inverse() {
    kernels::interleaveGains(modelGains_.data(), gains_.data());
    kernels::foldInverse(spectrumRe_.data(), spectrumIm_.data(), gains_.data(), parity_, scratchRe_.data(),
                         scratchIm_.data());
    kernels::inverseToResult(scratchRe_.data(), scratchIm_.data(), samplesRe_.data(), samplesIm_.data(),
                             results_.data());
}

}  // namespace tsr::decoders::nntransform3d
