#include "decoders/nntransform3d_tile_fft.h"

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
      gains_(2 * kSpectrumSize),
      resultRe_(kSpectrumSize),
      resultIm_(kSpectrumSize) {}

void TileBatch::setTile(int lane, const double* packed) {
    for (int m = 0; m < kPackedRows; ++m) {
        const double* s0 = packed + m * kSamples;
        const double* s1 = s0 + kSliceSize;
        const double* s2 = s1 + kSliceSize;
        const double* s3 = s2 + kSliceSize;
        for (int n = 0; n < kSamples; ++n) {
            double* out = rows_.data() + rowsAt(n, m, 0, lane);
            out[0] = s0[n] + s2[n];
            out[kLanes] = s0[n] - s2[n];
            out[2 * kLanes] = s1[n] + s3[n];
            out[3 * kLanes] = s1[n] - s3[n];
        }
    }
}

void TileBatch::forward() {
    kernels::forwardRows(rows_.data(), scratchRe_.data(), scratchIm_.data());
    kernels::forwardColumns(scratchRe_.data(), scratchIm_.data(), parity_, spectrumRe_.data(), spectrumIm_.data());
    kernels::magnitudes(spectrumRe_.data(), spectrumIm_.data(), magnitude_.data());
}

void TileBatch::modelInput(int lane, double scale, float* input) const {
    float magnitude[4][kPackedRows][kHalfSamples];
    for (int j = 0; j < kPackedRows; ++j)
        for (int c = 0; c < kHalfSamples; ++c)
            for (int k = 0; k < 4; ++k) {
                const double m = magnitude_[spectrumAt(j, c, k, lane)];
                magnitude[k][j][c] = static_cast<float>(scale == 1.0 ? m : m / scale);
            }
    // Bin (k, r) of the half spectrum; tile rows 8..15 hold the values of depth k + 2.
    const auto half = [&](int k, int r) -> const float* { return magnitude[(k + (r >> 3) * 2) & 3][r & 7]; };
    for (int k = 0; k < kDepth; ++k)
        for (int r = 0; r < kRows; ++r) {
            // Sample frequencies 9..15 are the conjugates of the bins at the negated frequencies.
            const float* own = half(k, r);
            const float* mirrored = half(negated(k, kDepth), negated(r, kRows));
            float* out = input + (k * kRows + r) * kSamples;
            for (int c = 0; c < kHalfSamples; ++c) out[c] = own[c];
            for (int c = kHalfSamples; c < kSamples; ++c) out[c] = mirrored[kSamples - c];
            // Channel 1 at c is channel 0 at [(2 - k) % 4][-r][(8 - c) % 16].
            const float* reflected = half((2 - k + kDepth) & 3, negated(r, kRows));
            const float* reflectedMirror = half((k + 2) & 3, r);
            float* out1 = out + kBins;
            for (int c = 0; c < kHalfSamples; ++c) out1[c] = reflected[8 - c];
            for (int c = kHalfSamples; c < kSamples; ++c) out1[c] = reflectedMirror[c - 8];
        }
}

void TileBatch::setGains(int lane, const float* gains) {
    for (int k = 0; k < kDepth; ++k)
        for (int r = 0; r < kRows; ++r) {
            const float* own = gains + (k * kRows + r) * kSamples;
            const float* opposite = gains + (negated(k, kDepth) * kRows + negated(r, kRows)) * kSamples;
            for (int c = 0; c < kHalfSamples; ++c)
                gains_[spectrumAt(r, c, k, lane)] = 0.5 * (double{own[c]} + double{opposite[negated(c, kSamples)]});
        }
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
