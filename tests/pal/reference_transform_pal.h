/*
 * Extracts the chroma from PAL fields by cutting them into half-overlapping windowed tiles and
 * keeping, in each tile's spectrum, the frequencies whose mirror image about the subcarrier has
 * similar strength. filter() walks the tile grid and tile() does the work for one position, adding
 * its result into the output, so a sample is complete only after all tiles over it have run. The
 * tiles share one set of buffers, to which the FFT plans are bound, so an instance handles one
 * call at a time.
 */
#pragma once
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "decoders/source_field.h"
#include "metadata/core.h"

namespace tsr::test {

// Transform PAL written the plain way, to check the library's separable, shared and half-spectrum
// evaluation against: every tile is windowed, transformed whole, filtered bin pair by bin pair and
// transformed back. `threeD` selects 8 × 32 × 16 tiles over interlaced fields instead of 16 × 32
// tiles of one field; thresholds holds one (unsquared) threshold per slot.
class ReferenceTransformPal {
public:
    ReferenceTransformPal(const metadata::VideoParameters& p, bool threeD, std::vector<double> thresholds)
        : p_(p),
          threeD_(threeD),
          depth_(threeD ? 8 : 1),
          height_(threeD ? 32 : 16),
          width_(threeD ? 16 : 32),
          thresholds_(std::move(thresholds)) {
        const int size = depth_ * height_ * width_;
        real_.resize(size);
        // A real input's spectrum is conjugate-symmetric, so FFTW stores only width_ / 2 + 1
        // columns: 17 for 32 samples, 9 for 16.
        spectrum_.resize(static_cast<size_t>(depth_) * height_ * (width_ / 2 + 1));
        filtered_.resize(spectrum_.size());
        auto* complexIn = reinterpret_cast<fftw_complex*>(spectrum_.data());
        auto* complexOut = reinterpret_cast<fftw_complex*>(filtered_.data());
        if (threeD) {
            // A plan keeps the addresses of its arrays, so the three buffers must have their final
            // size before this point and must not be resized afterwards.
            forward_ = fftw_plan_dft_r2c_3d(depth_, height_, width_, real_.data(), complexIn, FFTW_ESTIMATE);
            inverse_ = fftw_plan_dft_c2r_3d(depth_, height_, width_, complexOut, real_.data(), FFTW_ESTIMATE);
        } else {
            forward_ = fftw_plan_dft_r2c_2d(height_, width_, real_.data(), complexIn, FFTW_ESTIMATE);
            inverse_ = fftw_plan_dft_c2r_2d(height_, width_, complexOut, real_.data(), FFTW_ESTIMATE);
        }
    }
    ~ReferenceTransformPal() {
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(inverse_);
    }
    // A copy's plans would still point into the original's buffers, and both destructors would
    // destroy the same plans.
    ReferenceTransformPal(const ReferenceTransformPal&) = delete;
    ReferenceTransformPal& operator=(const ReferenceTransformPal&) = delete;

    // Returns one full-size field for each of start to end - 1. The other entries of `fields`
    // serve only as temporal neighbours for the 3-D tiles.
    std::vector<std::vector<double>> filter(const std::vector<decoders::SourceField>& fields, int32_t start,
                                            int32_t end) {
        std::vector<std::vector<double>> out(end - start,
                                             std::vector<double>(static_cast<size_t>(p_.fieldWidth) * p_.fieldHeight));
        if (threeD_) {
            // Starting half a tile early and stepping by half a tile puts each wanted field, line
            // and sample under two tiles per dimension, as the window needs to sum to one.
            for (int32_t z0 = start - 4; z0 < end; z0 += 4) {
                for (int32_t y0 = p_.firstActiveFrameLine - 16; y0 <= p_.lastActiveFrameLine; y0 += 16) {
                    for (int32_t x0 = p_.activeVideoStart - 8; x0 < p_.activeVideoEnd; x0 += 8) {
                        tile(fields, z0, y0, x0, start, end, out);
                    }
                }
            }
        } else {
            for (int32_t f = start; f < end; ++f) {
                const int32_t a = (p_.firstActiveFrameLine - (f & 1) + 1) / 2;
                const int32_t b = (p_.lastActiveFrameLine - (f & 1)) / 2;
                for (int32_t y0 = a - 8; y0 <= b; y0 += 8) {
                    for (int32_t x0 = p_.activeVideoStart - 16; x0 < p_.activeVideoEnd; x0 += 16) {
                        tile(fields, f, y0, x0, start, end, out);
                    }
                }
            }
        }
        return out;
    }

private:
    // Sampled at half-steps so that values half a tile apart add up to exactly 1: for n = 8, k = 0
    // gives 0.038 and k = 4 gives 0.962. Overlapping tiles therefore restore the level without a
    // second window.
    static double hann(int32_t k, int32_t n) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n); }
    // C++'s % keeps the sign of a negative operand; the second step brings it into 0 to n - 1, so
    // wrap(-7, 16) is 9.
    static int32_t wrap(int32_t a, int32_t n) { return ((a % n) + n) % n; }

    // The field line holding tile line y0 + y of field f, or −1 without data.
    int32_t fieldLine(int32_t f, int32_t line) const {
        if (threeD_) {
            const bool data = (line & 1) == (f & 1) && line >= p_.firstActiveFrameLine && line <= p_.lastActiveFrameLine;
            return data ? line / 2 : -1;
        }
        const int32_t a = (p_.firstActiveFrameLine - (f & 1) + 1) / 2;
        const int32_t b = (p_.lastActiveFrameLine - (f & 1)) / 2;
        return line >= a && line <= b ? line : -1;
    }

    double sample(const std::vector<decoders::SourceField>& fields, int32_t f, int32_t line, int32_t x) const {
        // Tiles may reach past the loaded fields or the sides of the line. Samples beside the
        // active picture but within the line are still read as they are.
        if (f < 0 || f >= static_cast<int32_t>(fields.size()) || line < 0 || x < 0 || x >= p_.fieldWidth) {
            return p_.black16bIre;
        }
        return fields[f].data[static_cast<size_t>(line) * p_.fieldWidth + x];
    }

    void tile(const std::vector<decoders::SourceField>& fields, int32_t f0, int32_t y0, int32_t x0, int32_t start,
              int32_t end, std::vector<std::vector<double>>& out) {
        const int32_t columns = width_ / 2 + 1;
        for (int32_t z = 0; z < depth_; ++z) {
            for (int32_t y = 0; y < height_; ++y) {
                const int32_t line = fieldLine(f0 + z, y0 + y);
                for (int32_t x = 0; x < width_; ++x) {
                    // Lines without data are filled with black rather than 0, which avoids a large
                    // step at the picture's edge.
                    const double value = line >= 0 ? sample(fields, f0 + z, line, x0 + x) : p_.black16bIre;
                    const double w = hann(z, depth_) * hann(y, height_) * hann(x, width_);
                    real_[(z * height_ + y) * width_ + x] = value * w;
                }
            }
        }
        fftw_execute(forward_);

        // Only kept bins are written below, so the rest must start at zero; the previous inverse
        // transform may also have overwritten this array.
        std::fill(filtered_.begin(), filtered_.end(), std::complex<double>());
        const auto at = [&](int32_t z, int32_t y, int32_t x) { return (z * height_ + y) * columns + x; };
        // The mirror point is bin 1 of 8 in time for 3-D tiles, line bin 4 and a quarter of the
        // sample rate across. In a 2-D tile, bin y = 3, x = 6 pairs with y = 5, x = 10.
        const int32_t mirrorField = threeD_ ? 2 : 0;
        for (int32_t z = 0; z < depth_; ++z) {
            for (int32_t y = 0; y < height_; ++y) {
                // Columns up to width_ / 4 reach the upper ones through their partners. In column
                // width_ / 4 itself both bins of a pair are visited, and since nothing is cleared,
                // passing either slot's threshold keeps the pair.
                for (int32_t x = width_ / 8; x <= width_ / 4; ++x) {
                    const int32_t zm = wrap(mirrorField - z, depth_);
                    const int32_t ym = wrap(8 - y, height_);
                    const int32_t xm = width_ / 2 - x;
                    // A row has width_ / 8 + 1 slots, 80 in all for 2-D and 768 for 3-D. std::norm
                    // is a squared magnitude, so the threshold is squared too: at 0.4, magnitudes
                    // 100 and 50 pass (2500 >= 1600), 100 and 30 do not (900 < 1600).
                    const double t = std::pow(thresholds_[(z * height_ + y) * (width_ / 8 + 1) + (x - width_ / 8)], 2);
                    const int32_t a = at(z, y, x);
                    const int32_t b = at(zm, ym, xm);
                    // A bin that is its own mirror is kept whatever its threshold.
                    if (a == b) {
                        filtered_[a] = spectrum_[a];
                    } else if (std::norm(spectrum_[b]) >= t * std::norm(spectrum_[a]) &&
                               std::norm(spectrum_[a]) >= t * std::norm(spectrum_[b])) {
                        filtered_[a] = spectrum_[a];
                        filtered_[b] = spectrum_[b];
                    }
                }
            }
        }
        fftw_execute(inverse_);

        // FFTW leaves its transforms unscaled, so a round trip multiplies by the tile's size: 512
        // in 2-D, 4096 in 3-D.
        const double scale = 1.0 / (depth_ * height_ * width_);
        for (int32_t z = 0; z < depth_; ++z) {
            // Tiles at either end overhang the wanted fields, and `out` has no entry for those.
            if (f0 + z < start || f0 + z >= end) continue;
            for (int32_t y = 0; y < height_; ++y) {
                const int32_t line = fieldLine(f0 + z, y0 + y);
                if (line < 0) continue;
                for (int32_t x = 0; x < width_; ++x) {
                    // Samples outside the active picture keep their initial 0.
                    if (x0 + x < p_.activeVideoStart || x0 + x >= p_.activeVideoEnd) continue;
                    // Adds rather than assigns, because the overlapping tiles each hold only a
                    // windowed share of the sample.
                    out[f0 + z - start][static_cast<size_t>(line) * p_.fieldWidth + x0 + x] +=
                        real_[(z * height_ + y) * width_ + x] * scale;
                }
            }
        }
    }

    metadata::VideoParameters p_;
    bool threeD_;
    int32_t depth_;
    int32_t height_;
    int32_t width_;
    std::vector<double> thresholds_;
    std::vector<double> real_;
    std::vector<std::complex<double>> spectrum_;
    std::vector<std::complex<double>> filtered_;
    fftw_plan forward_;
    fftw_plan inverse_;
};

}  // namespace tsr::test
