#include "decoders/nntransform3d_tile_fft.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "decoders/fftw_planner.h"

namespace tsr::decoders::nntransform3d {

namespace {

int binIndex(int d, int r, int c) { return (d * kRows + r) * kSamples + c; }
int halfBinIndex(int d, int r, int c) { return (d * kRows + r) * kHalfSamples + c; }
int negated(int k, int size) { return (size - k) % size; }

}  // namespace

// Slice d holds the tile rows 2m + q_d (q_d its row parity). Along the rows, a 16-point DFT of
// samples on every other row is the 8-point DFT of the packed rows, repeated and turned by
// e^(-2 pi i k q_d / 16); the depth is then a 4-point DFT. The inverse folds the same way.
TileTransform::TileTransform(int firstFieldRowParity) {
    for (int d = 0; d < kDepth; ++d) rowParity_[d] = (firstFieldRowParity + d) & 1;
    for (int k = 0; k < kRows; ++k)
        twiddle_[k] = {std::cos(2.0 * std::numbers::pi * k / kRows), -std::sin(2.0 * std::numbers::pi * k / kRows)};
    tile_ = fftw_alloc_real(kPackedSize);
    result_ = fftw_alloc_real(kPackedSize);
    slices_ = reinterpret_cast<Complex*>(fftw_alloc_complex(kDepth * kPackedRows * kHalfSamples));
    spectrum_ = reinterpret_cast<Complex*>(fftw_alloc_complex(kHalfBins));
    if (!tile_ || !result_ || !slices_ || !spectrum_) return;
    const int shape[2] = {kPackedRows, kSamples};
    const int sliceBins = kPackedRows * kHalfSamples;
    auto* slices = reinterpret_cast<fftw_complex*>(slices_);
    std::lock_guard lock(fftwPlannerMutex());
    // Estimated plans leave the buffers alone while planning and give the same result every run.
    forward_ = fftw_plan_many_dft_r2c(2, shape, kDepth, tile_, nullptr, 1, kSliceSize, slices, nullptr, 1, sliceBins,
                                      FFTW_ESTIMATE);
    for (int pair = 0; pair < 2; ++pair)
        inverse_[pair] = fftw_plan_many_dft_c2r(2, shape, 2, slices + 2 * pair * sliceBins, nullptr, 1, sliceBins,
                                                result_ + 2 * pair * kSliceSize, nullptr, 1, kSliceSize, FFTW_ESTIMATE);
}

TileTransform::~TileTransform() {
    {
        std::lock_guard lock(fftwPlannerMutex());
        for (fftw_plan plan : {forward_, inverse_[0], inverse_[1]})
            if (plan) fftw_destroy_plan(plan);
    }
    fftw_free(tile_);
    fftw_free(result_);
    fftw_free(slices_);
    fftw_free(spectrum_);
}

bool TileTransform::ready() const { return forward_ && inverse_[0] && inverse_[1]; }

void TileTransform::forward() {
    fftw_execute(forward_);
    for (int r = 0; r < kRows; ++r) {
        const Complex w = twiddle_[r];
        Complex* out[kDepth];
        const Complex* in[kDepth];
        for (int d = 0; d < kDepth; ++d) {
            out[d] = spectrumAt(d, r);
            in[d] = sliceAt(d, r % kPackedRows);
        }
        for (int c = 0; c < kHalfSamples; ++c) {
            Complex t[kDepth];
            for (int d = 0; d < kDepth; ++d) {
                const Complex z = in[d][c];
                t[d] = rowParity_[d] ? Complex{z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re} : z;
            }
            const Complex e0{t[0].re + t[2].re, t[0].im + t[2].im}, e1{t[0].re - t[2].re, t[0].im - t[2].im};
            const Complex o0{t[1].re + t[3].re, t[1].im + t[3].im}, o1{t[1].re - t[3].re, t[1].im - t[3].im};
            out[0][c] = {e0.re + o0.re, e0.im + o0.im};
            out[1][c] = {e1.re + o1.im, e1.im - o1.re};  // e1 - i o1
            out[2][c] = {e0.re - o0.re, e0.im - o0.im};
            out[3][c] = {e1.re - o1.im, e1.im + o1.re};  // e1 + i o1
        }
    }
}

void TileTransform::modelInput(double scale, float* input) const {
    float magnitude[kHalfBins];
    for (int k = 0; k < kHalfBins; ++k) {
        const Complex z = spectrum_[k];
        const double m = std::sqrt(z.re * z.re + z.im * z.im);
        magnitude[k] = static_cast<float>(scale == 1.0 ? m : m / scale);
    }
    // Sample frequencies 9..15 are the conjugates of the bins at the negated frequencies.
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            const float* own = magnitude + halfBinIndex(d, r, 0);
            const float* mirrored = magnitude + halfBinIndex(negated(d, kDepth), negated(r, kRows), 0);
            float* out = input + binIndex(d, r, 0);
            for (int c = 0; c < kHalfSamples; ++c) out[c] = own[c];
            for (int c = kHalfSamples; c < kSamples; ++c) out[c] = mirrored[kSamples - c];
        }
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            const float* reflected = input + binIndex((2 - d + kDepth) % kDepth, negated(r, kRows), 0);
            float* out = input + kBins + binIndex(d, r, 0);
            for (int c = 0; c < kSamples; ++c) out[c] = reflected[(8 - c + kSamples) % kSamples];
        }
}

void TileTransform::applyGains(const float* gains) {
    for (int d = 0; d < kDepth; ++d)
        for (int r = 0; r < kRows; ++r) {
            const float* own = gains + binIndex(d, r, 0);
            const float* opposite = gains + binIndex(negated(d, kDepth), negated(r, kRows), 0);
            Complex* bins = spectrumAt(d, r);
            for (int c = 0; c < kHalfSamples; ++c) {
                const double g = 0.5 * (double{own[c]} + double{opposite[negated(c, kSamples)]});
                bins[c].re *= g;
                bins[c].im *= g;
            }
        }
}

void TileTransform::inverse(int firstSlice) {
    for (int j = 0; j < kPackedRows; ++j) {
        // Row frequencies j and j + 8 fold into packed row frequency j.
        for (int c = 0; c < kHalfSamples; ++c) {
            Complex s[2][kDepth];
            for (int h = 0; h < 2; ++h) {
                const int r = j + h * kPackedRows;
                const Complex y0 = spectrumAt(0, r)[c], y1 = spectrumAt(1, r)[c];
                const Complex y2 = spectrumAt(2, r)[c], y3 = spectrumAt(3, r)[c];
                const Complex e0{y0.re + y2.re, y0.im + y2.im}, e1{y0.re - y2.re, y0.im - y2.im};
                const Complex o0{y1.re + y3.re, y1.im + y3.im}, o1{y1.re - y3.re, y1.im - y3.im};
                s[h][0] = {e0.re + o0.re, e0.im + o0.im};
                s[h][1] = {e1.re - o1.im, e1.im + o1.re};  // e1 + i o1
                s[h][2] = {e0.re - o0.re, e0.im - o0.im};
                s[h][3] = {e1.re + o1.im, e1.im - o1.re};  // e1 - i o1
            }
            for (int d = firstSlice; d < firstSlice + 2; ++d) {
                Complex v;
                if (rowParity_[d]) {
                    // (s(j) - s(j + 8)) e^(+2 pi i j / 16)
                    const Complex a{s[0][d].re - s[1][d].re, s[0][d].im - s[1][d].im};
                    const Complex w = twiddle_[j];
                    v = {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
                } else {
                    v = {s[0][d].re + s[1][d].re, s[0][d].im + s[1][d].im};
                }
                sliceAt(d, j)[c] = v;
            }
        }
    }
    fftw_execute(inverse_[firstSlice / 2]);
}

}  // namespace tsr::decoders::nntransform3d
