#pragma once
#include <fftw3.h>

#include <array>
#include <cstdint>

#include "decoders/nntransform3d_window.h"

namespace tsr::decoders::nntransform3d {

// Each depth slice of a tile carries samples on the rows of one field only, every other tile row,
// so a tile is held packed: [slice][its 8 rows][16 samples]. Slices 0 and 2 (first field) sit on
// the tile rows of one parity, slices 1 and 3 on the other.
inline constexpr int kPackedRows = kRows / 2;
inline constexpr int kSliceSize = kPackedRows * kSamples;
inline constexpr int kPackedSize = kDepth * kSliceSize;
// A real tile's spectrum is conjugate-symmetric: sample frequencies 0..8 hold all of it.
inline constexpr int kHalfSamples = kSamples / 2 + 1;
inline constexpr int kHalfBins = kDepth * kRows * kHalfSamples;

// The 4 x 16 x 16 DFT of a packed tile, the model's view of it, and the real part of the inverse
// of the gained spectrum, computed without the empty rows: a 2-D real transform per slice, then the
// depth and the rows' field-parity butterflies by hand. Plans and buffers are made once.
class TileTransform {
public:
    // `firstFieldRowParity`: the tile row parity (0 or 1) of the rows slices 0 and 2 carry.
    explicit TileTransform(int firstFieldRowParity);
    ~TileTransform();
    TileTransform(const TileTransform&) = delete;
    TileTransform& operator=(const TileTransform&) = delete;

    // False when FFTW could not allocate or plan.
    bool ready() const;
    // The input of forward(): the windowed, mean-removed samples.
    double* tile() { return tile_; }
    // After inverse(): the unnormalised (x 1024) real inverse on the packed rows of the pair.
    const double* result() const { return result_; }

    void forward();
    // The model's input: channel 0 the magnitude of every bin in [depth][row][sample] order, divided
    // by `scale` unless it is 1; channel 1 the magnitude at [(2 - d) % 4][(16 - r) % 16][(8 - c) % 16].
    void modelInput(double scale, float* input) const;
    // Multiplies every bin by its gain (1024 of them, in the model's order). Only the real part of
    // the inverse is kept, which is the inverse of the spectrum under the gains' even part
    // (g[k] + g[-k]) / 2: that spectrum stays conjugate-symmetric and a real inverse suffices.
    void applyGains(const float* gains);
    // The inverse for slices `firstSlice` and `firstSlice + 1` (0: current frame, 2: next frame).
    void inverse(int firstSlice);

private:
    struct Complex {
        double re;
        double im;
    };
    Complex* spectrumAt(int depth, int row) { return spectrum_ + (depth * kRows + row) * kHalfSamples; }
    Complex* sliceAt(int slice, int row) { return slices_ + (slice * kPackedRows + row) * kHalfSamples; }

    std::array<int, kDepth> rowParity_{};
    std::array<Complex, kRows> twiddle_{};  // e^(-2 pi i k / 16)
    double* tile_ = nullptr;
    double* result_ = nullptr;
    Complex* slices_ = nullptr;    // per slice, the 8 x 9 spectrum of its packed rows
    Complex* spectrum_ = nullptr;  // [depth][row][9]
    fftw_plan forward_ = nullptr;
    std::array<fftw_plan, 2> inverse_{};
};

}  // namespace tsr::decoders::nntransform3d
