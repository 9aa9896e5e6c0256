#include "engine/symmetric_band.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <vector>

#include "base/simd.h"
#include "engine/fft2d.h"

namespace zel {
namespace {

constexpr int32_t kRows = 16;
constexpr int32_t kColumns = 32;
constexpr int32_t kHalf = kColumns / 2 + 1;   // columns of a real tile's spectrum
constexpr int32_t kCarrier = kColumns / 4;    // the subcarrier's column at four samples a cycle
constexpr int32_t kBand = 4;                  // columns either side of it: about +-2.2 MHz
constexpr int32_t kCentre = kRows / 4;        // the row a quarter of the line rate away
constexpr float kNothing = 1e-3f;             // squared bin magnitude of ~1e-4 IRE in a tile

// Plans shared by every engine and thread (executing on new arrays needs no lock). A tile is
// transformed along its lines two at a time (one line as the real part, the next as the imaginary
// part of one complex transform), and down its columns only in the chroma band.
struct TilePlans {
    fftwf_plan pairsForward;
    fftwf_plan bandForward;
    fftwf_plan bandInverse;
    fftwf_plan pairsInverse;
};

const TilePlans& tilePlans() {
    static const TilePlans plans = [] {
        fftwf_complex* pairs = fftwf_alloc_complex(kRows / 2 * kColumns);
        fftwf_complex* spectrum = fftwf_alloc_complex(kRows * kHalf);
        fftwf_complex* band = spectrum + (kCarrier - kBand);
        const int columns[] = {kColumns};
        const int rows[] = {kRows};
        std::lock_guard<std::mutex> lock(PlanningMutex());
        const TilePlans p{
            fftwf_plan_many_dft(1, columns, kRows / 2, pairs, nullptr, 1, kColumns, pairs, nullptr, 1, kColumns,
                                FFTW_FORWARD, FFTW_ESTIMATE),
            fftwf_plan_many_dft(1, rows, 2 * kBand + 1, band, nullptr, kHalf, 1, band, nullptr, kHalf, 1,
                                FFTW_FORWARD, FFTW_ESTIMATE),
            fftwf_plan_many_dft(1, rows, 2 * kBand + 1, band, nullptr, kHalf, 1, band, nullptr, kHalf, 1,
                                FFTW_BACKWARD, FFTW_ESTIMATE),
            fftwf_plan_many_dft(1, columns, kRows / 2, pairs, nullptr, 1, kColumns, pairs, nullptr, 1, kColumns,
                                FFTW_BACKWARD, FFTW_ESTIMATE)};
        fftwf_free(pairs);
        fftwf_free(spectrum);
        return p;
    }();
    return plans;
}

float hann(int32_t k, int32_t n) {
    return static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n));
}

// Keeps in `f` only what to take out of each in-band bin: all of it when the magnitudes of the
// bin and its mirror differ by the ratio `low` or more, none when they are within `high`, and a
// share in between (a hard cut either way costs either the zone plate's luma or moving colour
// edges). Both members of a pair lose the same share. False when nothing is taken out.
[[gnu::always_inline]] inline bool asymmetricShare(std::complex<float>* f, float low, float high) {
    constexpr int32_t kFirst = kCarrier - kBand;
    constexpr int32_t kWidth = 2 * kBand + 1;
    // Each bin's squared magnitude beside its mirror's, so that the shares are one flat loop.
    float magnitude[kRows][kWidth];
    float mirror[kRows][kWidth];
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t k = 0; k < kWidth; ++k) magnitude[y][k] = std::norm(f[y * kHalf + kFirst + k]);
    for (int32_t y = 0; y < kRows; ++y) {
        const int32_t my = (2 * kCentre - y + kRows) % kRows;
        for (int32_t k = 0; k < kWidth; ++k) mirror[y][k] = magnitude[my][kWidth - 1 - k];
    }
    const float scale = 1.0f / (high - low);
    float share[kRows][kWidth];
    const float* a = &magnitude[0][0];
    const float* b = &mirror[0][0];
    float* out = &share[0][0];
    for (int32_t i = 0; i < kRows * kWidth; ++i) {
        const float ratio = std::sqrt(std::min(a[i], b[i]) / std::max(std::max(a[i], b[i]), kNothing));
        const float ramp = std::min(std::max((high - ratio) * scale, 0.0f), 1.0f);
        // Nothing worth a transform where both are (nearly) empty.
        out[i] = a[i] + b[i] < kNothing ? 0.0f : ramp;
    }
    // The carrier's own bin is its mirror on the rows that mirror onto themselves.
    share[kCentre][kBand] = 0.0f;
    share[kCentre + kRows / 2][kBand] = 0.0f;
    bool any = false;
    for (int32_t y = 0; y < kRows; ++y) {
        std::complex<float>* row = f + y * kHalf;
        std::fill(row, row + kFirst, std::complex<float>{});
        std::fill(row + kFirst + kWidth, row + kHalf, std::complex<float>{});
        for (int32_t k = 0; k < kWidth; ++k) {
            row[kFirst + k] *= share[y][k];
            any = any || share[y][k] > 0.0f;
        }
    }
    return any;
}

// The in-band spectra of lines 2p and 2p + 1 from the transform Z of (line 2p) + i (line 2p + 1):
// a real line's spectrum is (Z(k) + conj Z(-k)) / 2, the other's (Z(k) - conj Z(-k)) / 2i.
[[gnu::always_inline]] inline void splitPairs(const std::complex<float>* pairs, std::complex<float>* f) {
    for (int32_t p = 0; p < kRows / 2; ++p) {
        const std::complex<float>* z = pairs + p * kColumns;
        std::complex<float>* even = f + 2 * p * kHalf;
        std::complex<float>* odd = even + kHalf;
        for (int32_t k = kCarrier - kBand; k <= kCarrier + kBand; ++k) {
            const std::complex<float> here = z[k];
            const std::complex<float> there = std::conj(z[kColumns - k]);
            even[k] = 0.5f * (here + there);
            const std::complex<float> d = 0.5f * (here - there);
            odd[k] = {d.imag(), -d.real()};
        }
    }
}

// The inverse: Z(k) = E(k) + i O(k) at the band's bins and conj E(k) + i conj O(k) at their
// negatives, zero elsewhere, so the inverse transform's real and imaginary parts are the lines.
[[gnu::always_inline]] inline void joinPairs(const std::complex<float>* f, std::complex<float>* pairs) {
    for (int32_t p = 0; p < kRows / 2; ++p) {
        std::complex<float>* z = pairs + p * kColumns;
        const std::complex<float>* even = f + 2 * p * kHalf;
        const std::complex<float>* odd = even + kHalf;
        std::fill(z, z + kColumns, std::complex<float>{});
        for (int32_t k = kCarrier - kBand; k <= kCarrier + kBand; ++k) {
            const std::complex<float> io(-odd[k].imag(), odd[k].real());
            const std::complex<float> ioConj(odd[k].imag(), odd[k].real());  // i conj(O)
            z[k] = even[k] + io;
            z[kColumns - k] = std::conj(even[k]) + ioConj;
        }
    }
}

// A line or sample outside the picture repeats the nearest one inside four away: four samples
// are one subcarrier cycle, and four lines bring PAL's and PAL-M's carrier back to nearly the same
// phase and V-switch, so the picture's edge adds no asymmetric detail of its own.
int32_t inside(int32_t i, int32_t n) {
    while (i < 0) i += 4;
    while (i >= n) i -= 4;
    return std::clamp(i, 0, n - 1);
}


// One tile's buffers and settings.
struct TileWork {
    const TilePlans& plans;
    const float* window;
    float low;
    float high;
    fftwf_complex* pairBuffer;
    fftwf_complex* spectrum;
};

// Adds to `removed` (unscaled) what the tile at (y0, x0) of the extended picture takes out, as
// built for this processor.
TSR_ROW_KERNEL
void removeFromTile(const FloatPlane& extended, int32_t y0, int32_t x0, const TileWork& work, FloatPlane& removed) {
    auto* pairs = reinterpret_cast<std::complex<float>*>(work.pairBuffer);
    auto* f = reinterpret_cast<std::complex<float>*>(work.spectrum);
    fftwf_complex* band = work.spectrum + (kCarrier - kBand);
    for (int32_t p = 0; p < kRows / 2; ++p) {
        const float* even = extended.row(y0 + 2 * p) + x0;
        const float* odd = extended.row(y0 + 2 * p + 1) + x0;
        const float* we = work.window + 2 * p * kColumns;
        const float* wo = we + kColumns;
        std::complex<float>* z = pairs + p * kColumns;
        for (int32_t j = 0; j < kColumns; ++j) z[j] = {we[j] * even[j], wo[j] * odd[j]};
    }
    fftwf_execute_dft(work.plans.pairsForward, work.pairBuffer, work.pairBuffer);
    splitPairs(pairs, f);
    fftwf_execute_dft(work.plans.bandForward, band, band);
    if (!asymmetricShare(f, work.low, work.high)) return;
    fftwf_execute_dft(work.plans.bandInverse, band, band);
    joinPairs(f, pairs);
    fftwf_execute_dft(work.plans.pairsInverse, work.pairBuffer, work.pairBuffer);
    for (int32_t p = 0; p < kRows / 2; ++p) {
        float* even = removed.row(y0 + 2 * p) + x0;
        float* odd = removed.row(y0 + 2 * p + 1) + x0;
        const std::complex<float>* z = pairs + p * kColumns;
        for (int32_t j = 0; j < kColumns; ++j) {
            even[j] += z[j].real();
            odd[j] += z[j].imag();
        }
    }
}

}  // namespace

FloatPlane RemoveAsymmetricChromaBand(const FloatPlane& composite, float low, float high) {
    const int32_t h = composite.height();
    const int32_t w = composite.width();
    if (h == 0 || w == 0) return composite;
    const TilePlans& plans = tilePlans();
    // Tiles start half a tile before the picture, so every sample lies in two tiles each way,
    // where the windows add up to 1. The picture is extended to every tile's reach once.
    constexpr int32_t kTop = kRows / 2;
    constexpr int32_t kLeft = kColumns / 2;
    const int32_t tileRows = (h + kRows / 2 - 1) / (kRows / 2) + 1;
    const int32_t tileColumns = (w + kColumns / 2 - 1) / (kColumns / 2) + 1;
    FloatPlane extended((tileRows + 1) * (kRows / 2), (tileColumns + 1) * (kColumns / 2), kNoFill);
    std::vector<int32_t> sourceColumn(extended.width());
    for (int32_t x = 0; x < extended.width(); ++x) sourceColumn[x] = inside(x - kLeft, w);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < extended.height(); ++y) {
        const float* in = composite.row(inside(y - kTop, h));
        float* row = extended.row(y);
        // Only the ends are folded in; the picture's own samples are one run.
        for (int32_t x = 0; x < kLeft; ++x) row[x] = in[sourceColumn[x]];
        std::copy_n(in, w, row + kLeft);
        for (int32_t x = kLeft + w; x < extended.width(); ++x) row[x] = in[sourceColumn[x]];
    }
    float window[kRows * kColumns];
    for (int32_t i = 0; i < kRows; ++i)
        for (int32_t j = 0; j < kColumns; ++j) window[i * kColumns + j] = hann(i, kRows) * hann(j, kColumns);

    // What the tiles take out, on the extended grid. Tile rows of one parity do not overlap:
    // each parity's rows run in parallel and add in a fixed order.
    FloatPlane removed(extended.height(), extended.width());
    for (int32_t parity = 0; parity < 2; ++parity) {
#pragma omp parallel
        {
            TileWork work{plans, window, low, high, fftwf_alloc_complex(kRows / 2 * kColumns),
                          fftwf_alloc_complex(kRows * kHalf)};
#pragma omp for schedule(static)
            for (int32_t tr = parity; tr < tileRows; tr += 2) {
                const int32_t y0 = tr * (kRows / 2);
                for (int32_t tc = 0; tc < tileColumns; ++tc)
                    removeFromTile(extended, y0, tc * (kColumns / 2), work, removed);
            }
            fftwf_free(work.pairBuffer);
            fftwf_free(work.spectrum);
        }
    }
    FloatPlane out(h, w, kNoFill);
    const float scale = 1.0f / (kRows * kColumns);  // the inverse transform's
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* in = composite.row(y);
        const float* r = removed.row(y + kTop) + kLeft;
        float* o = out.row(y);
        for (int32_t x = 0; x < w; ++x) o[x] = in[x] - scale * r[x];
    }
    return out;
}

}  // namespace zel
