#include "engine/holographic_init.h"

#include <cmath>
#include <vector>

#include "engine/box_blur.h"
#include "engine/operators.h"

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

// Row `i` of the padded picture: rows mirrored about the first and last without repeating them.
int32_t mirroredRow(int32_t i, int32_t pad, int32_t h) {
    if (h < 2) return 0;
    const int32_t period = 2 * h - 2;
    const int32_t r = (((i - pad) % period) + period) % period;
    return r < h ? r : period - r;
}

}  // namespace

FloatPlane GaussianLpf(int32_t paddedRows, int32_t columns, int32_t pictureRows, double sampleRate, double sigmaMhz,
                       double sigmaLines) {
    std::vector<float> gy;
    std::vector<float> gx;
    gaussianFactors(paddedRows, columns, pictureRows, sampleRate, sigmaMhz, sigmaLines, gy, gx);
    FloatPlane mask(paddedRows, columns);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < paddedRows; ++y)
        for (int32_t x = 0; x < columns; ++x) mask.row(y)[x] = gy[y] * gx[x];
    return mask;
}

ComplexPlane CropRows(const ComplexPlane& plane, int32_t first, int32_t count) {
    ComplexPlane out(count, plane.width());
    std::copy(plane.row(first), plane.row(first) + out.size(), out.data());
    return out;
}

FloatPlane ResidualLuma(const FloatPlane& composite, const ComplexPlane& chroma, const ComplexPlane& carrier) {
    FloatPlane luma(composite.height(), composite.width());
    const size_t n = luma.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) luma.data()[i] = composite.data()[i] - reMul(chroma.data()[i], carrier.data()[i]);
    return luma;
}

FloatPlane EdgeEnergy(const FloatPlane& luma) {
    const FloatPlane dx = Dx(luma);
    const FloatPlane dy = Dy(luma);
    FloatPlane sum(luma.height(), luma.width());
    const size_t n = sum.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) sum.data()[i] = std::abs(dx.data()[i]) + std::abs(dy.data()[i]);
    return BoxBlur(sum, 3);
}

HoloInit HolographicInit(const FloatPlane& composite, const ComplexPlane& carrier, const FieldGeometry& geometry,
                         const ZelConfig& config, Fft2d& fft) {
    const int32_t h = composite.height();
    const int32_t w = composite.width();
    if (h == 0 || w == 0) return {FloatPlane(h, w), ComplexPlane(h, w)};
    const int32_t pad = h < 2 ? 0 : std::min(h - 1, 16);
    const int32_t paddedRows = h + 2 * pad;

    // Demodulate straight into the padded plane.
    ComplexPlane padded(paddedRows, w);
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < paddedRows; ++i) {
        const int32_t source = mirroredRow(i, pad, h);
        const float* s = composite.row(source);
        const Complex* c = carrier.row(source);
        Complex* out = padded.row(i);
        for (int32_t x = 0; x < w; ++x) out[x] = Complex(s[x] * c[x].real(), -s[x] * c[x].imag());
    }
    const ComplexPlane spectrum = fft.Forward(padded);

    ComplexPlane blended(h, w);
    FloatPlane weightSum(h, w);
    std::vector<Candidate> candidates = {kNarrow, kWide};
    if (config.symmetryCandidate) candidates.push_back(kSymmetric);
    std::vector<float> gy;
    std::vector<float> gx;
    for (const Candidate& candidate : candidates) {
        gaussianFactors(paddedRows, w, h, geometry.sampleRate, candidate.sigmaMhz, candidate.sigmaLines, gy, gx);
        const bool symmetric = &candidate == &candidates.back() && config.symmetryCandidate;
        ComplexPlane filtered(paddedRows, w);
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < paddedRows; ++y) {
            const Complex* f = spectrum.row(y);
            const Complex* mirror = spectrum.row((paddedRows - y) % paddedRows);
            Complex* out = filtered.row(y);
            for (int32_t x = 0; x < w; ++x) {
                float m = gy[y] * gx[x];
                // A component keeps its strength only where the mirrored frequency is as strong.
                if (symmetric) {
                    const float here = std::abs(f[x]);
                    m *= std::min(std::abs(mirror[(w - x) % w]), here) / (here + 1e-6f);
                }
                out[x] = m * f[x];
            }
        }
        const ComplexPlane inverse = fft.Inverse(filtered);
        ComplexPlane chroma(h, w);
        const size_t n = chroma.size();
        const Complex* cropped = inverse.row(pad);
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) chroma.data()[i] = 2.0f * cropped[i];
        const FloatPlane energy = EdgeEnergy(ResidualLuma(composite, chroma, carrier));
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) {
            const float weight = 1.0f / (0.5f + energy.data()[i]);
            blended.data()[i] += weight * chroma.data()[i];
            weightSum.data()[i] += weight;
        }
    }
    const size_t n = blended.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) blended.data()[i] /= weightSum.data()[i];
    FloatPlane luma = ResidualLuma(composite, blended, carrier);
    return {std::move(luma), std::move(blended)};
}

}  // namespace zel
