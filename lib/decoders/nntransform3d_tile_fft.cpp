#include "decoders/nntransform3d_tile_fft.h"

#include <cstring>

namespace tsr::decoders::nntransform3d {

namespace {

constexpr int kHalfSamples = kSamples / 2 + 1;  // sample frequencies 0..8 hold a real tile's spectrum
constexpr int kRowsSize = kernels::kRowsSize;
constexpr int kSpectrumSize = kernels::kColumnsSize;

int negated(int k, int size) { return (size - k) & (size - 1); }
// Lane-interleaved positions of the layouts in nntransform3d_tile_kernels.h.
int rowsAt(int n, int m, int g, int lane) { return ((n * kPackedRows + m) * 4 + g) * kLanes + lane; }
int spectrumAt(int j, int c, int k, int lane) { return ((j * kHalfSamples + c) * 4 + k) * kLanes + lane; }
int resultAt(int pair, int m, int d, int lane) { return ((pair * kPackedRows + m) * 4 + d) * kLanes + lane; }

}  // namespace

TileBatch::TileBatch(int firstFieldRowParity)
    : parity_(firstFieldRowParity),
      rows_(kRowsSize),
      scratchRe_(kSpectrumSize),
      scratchIm_(kSpectrumSize),
      spectrumRe_(kSpectrumSize),
      spectrumIm_(kSpectrumSize),
      magnitude_(kSpectrumSize),
      gains_(kernels::kGainsSize),
      resultRe_(kSpectrumSize),
      resultIm_(kSpectrumSize) {}

void TileBatch::setTile(int lane, const double* packed) {
    for (int m = 0; m < kPackedRows; ++m) {
        const double* s0 = packed + m * kSamples;
        const double* s1 = s0 + kSliceSize;
        const double* s2 = s1 + kSliceSize;
        const double* s3 = s2 + kSliceSize;
        for (int n = 0; n < kSamples; ++n) {
            Real* out = rows_.data() + rowsAt(n, m, 0, lane);
            out[0] = static_cast<Real>(s0[n] + s2[n]);
            out[kLanes] = static_cast<Real>(s0[n] - s2[n]);
            out[2 * kLanes] = static_cast<Real>(s1[n] + s3[n]);
            out[3 * kLanes] = static_cast<Real>(s1[n] - s3[n]);
        }
    }
}

void TileBatch::forward(double scale) {
    kernels::forwardRows(rows_.data(), scratchRe_.data(), scratchIm_.data());
    kernels::forwardColumns(scratchRe_.data(), scratchIm_.data(), parity_, spectrumRe_.data(), spectrumIm_.data());
    kernels::magnitudes(spectrumRe_.data(), spectrumIm_.data(), static_cast<Real>(scale), magnitude_.data());
}

void TileBatch::modelInput(int lane, float* input) const {
    // The lane's magnitudes of P (see the kernels) by [k][j][c], forwards and backwards along c.
    float forwards[4 * kPackedRows][kHalfSamples], backwards[4 * kPackedRows][kHalfSamples];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < kPackedRows; ++j)
            for (int c = 0; c < kHalfSamples; ++c) {
                const float m = magnitude_[spectrumAt(j, c, k, lane)];
                forwards[k * kPackedRows + j][c] = m;
                backwards[k * kPackedRows + j][kHalfSamples - 1 - c] = m;
            }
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
    Real* out = gains_.data() + lane;
    for (int i = 0; i < kBins; ++i) out[i * kLanes] = gains[i];
}

void TileBatch::inverse() {
    kernels::foldInverse(spectrumRe_.data(), spectrumIm_.data(), gains_.data(), parity_, scratchRe_.data(),
                         scratchIm_.data());
    kernels::inverseToResult(scratchRe_.data(), scratchIm_.data(), resultRe_.data(), resultIm_.data());
}

void TileBatch::sliceResult(int lane, int slice, double* packedRows) const {
    for (int m = 0; m < kPackedRows; ++m)
        for (int pair = 0; pair < kSamples / 2; ++pair) {
            const int at = resultAt(pair, m, slice, lane);
            packedRows[m * kSamples + 2 * pair] = resultRe_[at];
            packedRows[m * kSamples + 2 * pair + 1] = resultIm_[at];
        }
}

}  // namespace tsr::decoders::nntransform3d
