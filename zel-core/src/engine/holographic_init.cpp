#include "engine/holographic_init.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/simd.h"
#include "engine/box_blur.h"

namespace zel {
namespace {

struct Candidate {
    double sigmaMhz;
    double sigmaLines;
};

constexpr Candidate kNarrow{0.8, 120.0};
constexpr Candidate kWide{1.8, 30.0};
constexpr Candidate kSymmetric{1.3, 60.0};

int32_t signedBin(int32_t k, int32_t n) { return k < (n + 1) / 2 ? k : k - n; }

// The two factors of the separable mask: gy over padded rows, gx over columns.
void gaussianFactors(int32_t paddedRows, int32_t columns, int32_t pictureRows, double sampleRate, double sigmaMhz,
                     double sigmaLines, std::vector<float>& gy, std::vector<float>& gx) {
    gx.resize(columns);
    for (int32_t k = 0; k < columns; ++k) {
        const auto fx = static_cast<float>(signedBin(k, columns) * sampleRate / columns);
        const double ratio = fx / (sigmaMhz * 1e6);
        gx[k] = static_cast<float>(std::exp(-0.5 * ratio * ratio));
    }
    gy.resize(paddedRows);
    const double sigmaY = sigmaLines / (2.0 * pictureRows);
    for (int32_t k = 0; k < paddedRows; ++k) {
        const double fy = static_cast<double>(signedBin(k, paddedRows)) / paddedRows;
        const double ratio = fy / sigmaY;
        gy[k] = static_cast<float>(std::exp(-0.5 * ratio * ratio));
    }
}

// Index `i` of a line padded by `pad` on the low side: mirrored about the first and last
// samples without repeating them.
int32_t mirrored(int32_t i, int32_t pad, int32_t n) {
    if (n < 2) return 0;
    const int32_t period = 2 * n - 2;
    const int32_t r = (((i - pad) % period) + period) % period;
    return r < n ? r : period - r;
}

// Columns of a spectrum whose mask stays below this are not transformed: what they hold reaches
// the chroma at 1e-4 of its level or less.
constexpr float kMaskFloor = 1e-4f;

// How many columns either side of 0 a mask with column factor gx keeps.
int32_t keptBand(const std::vector<float>& gx) {
    const auto columns = static_cast<int32_t>(gx.size());
    int32_t band = 0;
    while (band < columns / 2 && gx[band + 1] >= kMaskFloor) ++band;
    return band;
}

// The smallest length >= n with no prime factor above 5, which FFTW transforms fastest.
int32_t smoothLength(int32_t n) {
    for (int32_t m = std::max(n, 1);; ++m) {
        int32_t r = m;
        for (const int32_t p : {2, 3, 5})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

// S conj(c) over a run of n samples (complex values as interleaved floats).
TSR_ROW_KERNEL
void demodulateRun(const float* __restrict s, const float* __restrict c, float* __restrict out, int32_t n) {
    for (int32_t x = 0; x < n; ++x) {
        out[2 * x] = s[x] * c[2 * x];
        out[2 * x + 1] = -s[x] * c[2 * x + 1];
    }
}

// |Dx Y| + |Dy Y| along a row, with the row below (the last column's Dx is 0).
TSR_ROW_KERNEL
void edgeRow(const float* __restrict row, const float* __restrict below, float* __restrict out, int32_t w) {
    for (int32_t x = 0; x + 1 < w; ++x) out[x] = std::abs(row[x + 1] - row[x]) + std::abs(below[x] - row[x]);
    if (w > 0) out[w - 1] = std::abs(below[w - 1] - row[w - 1]);
}

// A line of a spectrum times the mask (scale g) along it.
TSR_ROW_KERNEL
void maskRun(const Complex* line, const float* __restrict g, float scale, Complex* masked, int32_t n) {
    const auto* __restrict in = reinterpret_cast<const float*>(line);
    auto* __restrict out = reinterpret_cast<float*>(masked);
    for (int32_t i = 0; i < n; ++i) {
        const float m = scale * g[i];
        out[2 * i] = m * in[2 * i];
        out[2 * i + 1] = m * in[2 * i + 1];
    }
}

// The inverse transform's normalisation, then the factor 2 that restores the amplitude halved by
// demodulating a real signal (two roundings, as a normalised transform makes them).
TSR_ROW_KERNEL
void normaliseRun(Complex* values, float normalisation, int32_t n) {
    auto* __restrict v = reinterpret_cast<float*>(values);
    for (int32_t i = 0; i < 2 * n; ++i) v[i] = 2.0f * (v[i] * normalisation);
}

// Adds a candidate's chroma, weighted by 1 / (0.5 + its edge energy), to the running sums, or
// starts them with the first.
TSR_ROW_KERNEL
void addCandidate(bool first, const Complex* chroma, const float* __restrict energy, Complex* sum,
                  float* __restrict weights, int32_t n) {
    const auto* __restrict c = reinterpret_cast<const float*>(chroma);
    auto* __restrict s = reinterpret_cast<float*>(sum);
    for (int32_t x = 0; x < n; ++x) {
        const float weight = 1.0f / (0.5f + energy[x]);
        s[2 * x] = first ? weight * c[2 * x] : s[2 * x] + weight * c[2 * x];
        s[2 * x + 1] = first ? weight * c[2 * x + 1] : s[2 * x + 1] + weight * c[2 * x + 1];
        weights[x] = first ? weight : weights[x] + weight;
    }
}

// The blend: the weighted sum over the sum of weights.
TSR_ROW_KERNEL
void normalise(Complex* sum, const float* __restrict weights, int32_t n) {
    auto* __restrict s = reinterpret_cast<float*>(sum);
    for (int32_t x = 0; x < n; ++x) {
        s[2 * x] /= weights[x];
        s[2 * x + 1] /= weights[x];
    }
}

}  // namespace

FloatPlane GaussianLpf(int32_t paddedRows, int32_t columns, int32_t pictureRows, double sampleRate, double sigmaMhz,
                       double sigmaLines) {
    std::vector<float> gy;
    std::vector<float> gx;
    gaussianFactors(paddedRows, columns, pictureRows, sampleRate, sigmaMhz, sigmaLines, gy, gx);
    FloatPlane mask(paddedRows, columns, kNoFill);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < paddedRows; ++y)
        for (int32_t x = 0; x < columns; ++x) mask.row(y)[x] = gy[y] * gx[x];
    return mask;
}

FloatPlane EdgeEnergy(const FloatPlane& luma) {
    const int32_t h = luma.height();
    const int32_t w = luma.width();
    FloatPlane sum(h, w, kNoFill);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* row = luma.row(y);
        const float* below = y + 1 < h ? luma.row(y + 1) : row;  // the last row's difference is 0
        edgeRow(row, below, sum.row(y), w);
    }
    return BoxBlur(sum, 3);
}

HoloInit HolographicInit(const FloatPlane& composite, const ComplexPlane& carrier, const FieldGeometry& geometry,
                         const ZelConfig& config, Fft2d& fft) {
    const int32_t h = composite.height();
    const int32_t w = composite.width();
    if (h == 0 || w == 0) return {FloatPlane(h, w), ComplexPlane(h, w)};
    const int32_t pad = h < 2 ? 0 : std::min(h - 1, 16);
    const int32_t paddedRows = h + 2 * pad;
    // Columns are mirrored too, so that neither edge's chroma wraps round into the other, out to
    // a length FFTW transforms quickly (a line of 922 samples is 2 x 461).
    const int32_t paddedColumns = w < 2 ? w : smoothLength(w + 2 * std::min(w - 1, 16));
    const int32_t left = (paddedColumns - w) / 2;
    std::vector<int32_t> sourceColumn(paddedColumns);
    for (int32_t x = 0; x < paddedColumns; ++x) sourceColumn[x] = mirrored(x, left, w);

    // Demodulate straight into the padded plane.
    ComplexPlane padded(paddedRows, paddedColumns, kNoFill);
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < paddedRows; ++i) {
        const int32_t source = mirrored(i, pad, h);
        const float* s = composite.row(source);
        const Complex* c = carrier.row(source);
        Complex* out = padded.row(i);
        const auto demodulate = [&](int32_t x) {
            const int32_t sx = sourceColumn[x];
            out[x] = Complex(s[sx] * c[sx].real(), -s[sx] * c[sx].imag());
        };
        for (int32_t x = 0; x < left; ++x) demodulate(x);
        demodulateRun(s, reinterpret_cast<const float*>(c), reinterpret_cast<float*>(out + left), w);
        for (int32_t x = left + w; x < paddedColumns; ++x) demodulate(x);
    }
    std::vector<Candidate> candidates = {kNarrow, kWide};
    if (config.symmetryCandidate) candidates.push_back(kSymmetric);
    std::vector<float> gy;
    std::vector<float> gx;
    int32_t widestBand = 0;
    for (const Candidate& candidate : candidates) {
        gaussianFactors(paddedRows, paddedColumns, h, geometry.sampleRate, candidate.sigmaMhz, candidate.sigmaLines,
                        gy, gx);
        widestBand = std::max(widestBand, keptBand(gx));
    }
    const ComplexPlane spectrum = fft.ForwardLowBand(padded, widestBand);

    // The first candidate writes the sums, the others add to them.
    ComplexPlane blended(h, w, kNoFill);
    FloatPlane weightSum(h, w, kNoFill);
    FloatPlane luma(h, w, kNoFill);
    ComplexPlane picture(h, paddedColumns, kNoFill);
    const float normalisation = 1.0f / static_cast<float>(static_cast<int64_t>(paddedRows) * paddedColumns);
    for (const Candidate& candidate : candidates) {
        const bool first = &candidate == &candidates.front();
        gaussianFactors(paddedRows, paddedColumns, h, geometry.sampleRate, candidate.sigmaMhz, candidate.sigmaLines,
                        gy, gx);
        const int32_t band = keptBand(gx);
        const bool symmetric = &candidate == &candidates.back() && config.symmetryCandidate;
        // Spectra are transposed: a row per spectral column, a column per spectral row.
        ComplexPlane filtered(BandColumns(band, paddedColumns), paddedRows, kNoFill);
#pragma omp parallel for schedule(static)
        for (int32_t j = 0; j < filtered.height(); ++j) {
            const int32_t x = BandColumn(j, band, paddedColumns);
            const Complex* f = spectrum.row(BandIndex(x, widestBand, paddedColumns));
            Complex* out = filtered.row(j);
            maskRun(f, gy.data(), gx[x], out, paddedRows);
            if (!symmetric) continue;
            // A component keeps its strength only where the mirrored frequency is as strong.
            const Complex* mirror =
                spectrum.row(BandIndex((paddedColumns - x) % paddedColumns, widestBand, paddedColumns));
            for (int32_t y = 0; y < paddedRows; ++y) {
                const float here = std::abs(f[y]);
                out[y] *= std::min(std::abs(mirror[(paddedRows - y) % paddedRows]), here) / (here + 1e-6f);
            }
        }
        fft.InverseLowBand(filtered, pad, picture);
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            normaliseRun(picture.row(y) + left, normalisation, w);
            ResidualLumaRun(composite.row(y), picture.row(y) + left, carrier.row(y), luma.row(y), w);
        }
        const FloatPlane energy = EdgeEnergy(luma);
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y)
            addCandidate(first, picture.row(y) + left, energy.row(y), blended.row(y), weightSum.row(y), w);
    }
    // The blend and the luma it leaves, in one pass (luma's plane is free again).
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) normalise(blended.row(y), weightSum.row(y), w);
    ResidualLumaInto(composite, blended, carrier, luma);
    return {std::move(luma), std::move(blended)};
}

}  // namespace zel
