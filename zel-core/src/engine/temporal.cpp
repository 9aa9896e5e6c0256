/*
 * Moves planes along block motion vectors and turns block confidences into per-pixel weights.
 * Block vectors are first cleaned by a median and interpolated to one vector per pixel; a warp
 * then either gathers whole samples or interpolates bilinearly between them. The templates in the
 * unnamed namespace do the warping for real and complex planes alike, and the exported functions
 * mostly wrap them. MotionCompensatePrev joins the pieces: it takes or estimates the motion, warps
 * composite and carrier with it and upsamples its confidence. Nothing is kept between calls, and
 * the parallel loops write separate rows or samples.
 */
#include "engine/temporal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/box_blur.h"

namespace zel {
namespace {

// For each sample along one axis: the block before it (whose centre it follows) and the weight of
// the block after it.
struct Interpolation {
    std::vector<int32_t> base;
    std::vector<float> weight;
};

// Block g has its centre at (g + 0.5) * blockSize. With blocks of 8, sample 10 gives floor(1.25 -
// 0.5) = 0, so it follows block 0, and its weight for block 1 is (10 - 4) / 8 = 0.75.
Interpolation betweenCentres(int32_t samples, int32_t blocks, int32_t blockSize) {
    Interpolation t{std::vector<int32_t>(samples, 0), std::vector<float>(samples, 0.0f)};
    // With one block or none there is nothing to interpolate between: base 0 and weight 0 stay,
    // and the clamp below never sees an upper bound under its lower one.
    if (blocks < 2) return t;
    const auto b = static_cast<float>(blockSize);
    for (int32_t i = 0; i < samples; ++i) {
        // Stopping at blocks - 2 keeps base + 1 a valid block.
        const auto g = std::clamp(static_cast<int32_t>(std::floor(static_cast<float>(i) / b - 0.5f)), 0, blocks - 2);
        t.base[i] = g;
        // Samples before the first centre or past the last one would extrapolate; the clamp holds
        // them at the end block's value.
        t.weight[i] = std::clamp((static_cast<float>(i) - (static_cast<float>(g) + 0.5f) * b) / b, 0.0f, 1.0f);
    }
    return t;
}

FloatPlane interpolateBlocks(const FloatPlane& blocks, const Interpolation& rows, const Interpolation& columns) {
    const auto h = static_cast<int32_t>(rows.base.size());
    const auto w = static_cast<int32_t>(columns.base.size());
    if (blocks.empty()) return FloatPlane(h, w);
    // Every block row interpolated along the picture's columns once; each output row is then a
    // blend of two of these, the same values a sample-by-sample interpolation forms.
    const int32_t lastColumn = blocks.width() - 1;
    FloatPlane across(blocks.height(), w, kNoFill);
    for (int32_t g = 0; g < blocks.height(); ++g) {
        const float* b = blocks.row(g);
        float* a = across.row(g);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c0 = columns.base[x];
            // Matters for a single block column, where c0 + 1 would lie outside; both ends are
            // then the same block. The rows below are treated likewise.
            const int32_t c1 = std::min(lastColumn, c0 + 1);
            a[x] = b[c0] + columns.weight[x] * (b[c1] - b[c0]);
        }
    }
    FloatPlane out(h, w, kNoFill);  // every sample is written below
    const int32_t lastRow = blocks.height() - 1;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        const float* upper = across.row(rows.base[y]);
        const float* lower = across.row(std::min(lastRow, rows.base[y] + 1));
        const float wy = rows.weight[y];
        float* o = out.row(y);
        for (int32_t x = 0; x < w; ++x) o[x] = upper[x] + wy * (lower[x] - upper[x]);
    }
    return out;
}

// The nearest whole number, halves away from zero, as std::round gives it for the small values of
// a displacement; without a library call, so the loop around it vectorises.
int32_t roundAway(float v) {
    // The cast drops the fraction and the comparisons restore it: 2.5 gives 2 + 1 = 3, and -2.5
    // gives -2 - 1 = -3. The value must fit an int32_t.
    const auto whole = static_cast<int32_t>(v);  // towards zero
    const float fraction = v - static_cast<float>(whole);  // exact
    return whole + static_cast<int32_t>(fraction >= 0.5f) - static_cast<int32_t>(fraction <= -0.5f);
}

// For every row of an h x w picture, the storage index each output sample takes under the rounded
// displacement (clamped to the picture), handed to copyRow(y, indices) to gather with.
template <typename CopyRow>
void tileSources(const PerPixelMotion& motion, int32_t h, int32_t w, CopyRow copyRow) {
#pragma omp parallel
    {
        // One buffer per thread, overwritten for each row, so copyRow must use the indices before
        // it returns. It is called for different rows at once and may write only what belongs to
        // row y.
        std::vector<int32_t> index(w);
#pragma omp for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            const float* dy = motion.dy.row(y);
            const float* dx = motion.dx.row(y);
            for (int32_t x = 0; x < w; ++x) {
                // The displacement leads from source to output, so it is subtracted to find the
                // source: output row 10 with dy = 2.5 reads row 10 - 3 = 7.
                const int32_t sy = std::clamp(y - roundAway(dy[x]), 0, h - 1);
                const int32_t sx = std::clamp(x - roundAway(dx[x]), 0, w - 1);
                // A flat index with w samples to a row, so the planes gathered from must be w wide
                // and stored without gaps between rows.
                index[x] = sy * w + sx;
            }
            copyRow(y, index.data());
        }
    }
}

template <typename T>
void gatherRow(const BasicPlane<T>& src, int32_t y, const int32_t* index, BasicPlane<T>& out) {
    T* o = out.row(y);
    for (int32_t x = 0; x < out.width(); ++x) o[x] = src.data()[index[x]];
}

// Whole-sample displacements copy source values unchanged, with no blending of neighbouring
// samples. The output has the source's size, and the motion planes must cover it.
template <typename T>
BasicPlane<T> warpByTiles(const BasicPlane<T>& src, const PerPixelMotion& motion) {
    BasicPlane<T> out(src.height(), src.width(), kNoFill);  // every sample is written below
    tileSources(motion, src.height(), src.width(),
                [&](int32_t y, const int32_t* index) { gatherRow(src, y, index, out); });
    return out;
}

// Bilinear sampling at (y - dy + rowOffset, x - dx), just inside the picture; a complex plane's
// parts are interpolated each with the same weights.
template <typename T>
BasicPlane<T> warpBilinear(const BasicPlane<T>& src, const PerPixelMotion& motion, float rowOffset, int32_t height,
                           int32_t width) {
    if (src.empty()) return BasicPlane<T>(height, width);
    BasicPlane<T> out(height, width, kNoFill);  // every sample is written below
    // Keeps a position short of the last sample: with 240 rows the limit is 238.999, so r0 is at
    // most 238 and r1 at most 239. The limits come from the output size, so a source that isn't
    // empty must be at least that large.
    const float maxY = static_cast<float>(height) - 1.001f;
    const float maxX = static_cast<float>(width) - 1.001f;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        const float* dy = motion.dy.row(y);
        const float* dx = motion.dx.row(y);
        T* o = out.row(y);
        for (int32_t x = 0; x < width; ++x) {
            // A rowOffset of 0.5 with no motion reads halfway between rows y and y + 1.
            const float py = std::clamp(static_cast<float>(y) - dy[x] + rowOffset, 0.0f, maxY);
            const float px = std::clamp(static_cast<float>(x) - dx[x], 0.0f, maxX);
            const auto r0 = static_cast<int32_t>(py);  // py and px are not negative: truncation floors
            const auto c0 = static_cast<int32_t>(px);
            const int32_t r1 = std::min(height - 1, r0 + 1);
            const int32_t c1 = std::min(width - 1, c0 + 1);
            const float fy = py - static_cast<float>(r0);
            const float fx = px - static_cast<float>(c0);
            const T* top = src.row(r0);
            const T* bottom = src.row(r1);
            // The four weights add up to 1, so a flat area keeps its level.
            o[x] = (1.0f - fy) * (1.0f - fx) * top[c0] + fy * (1.0f - fx) * bottom[c0] + (1.0f - fy) * fx * top[c1] +
                   fy * fx * bottom[c1];
        }
    }
    return out;
}

FloatPlane squared(const FloatPlane& plane) {
    FloatPlane out = plane;
    for (size_t i = 0; i < out.size(); ++i) out.data()[i] *= out.data()[i];
    return out;
}

}  // namespace

// Replaces each value by the median of its 3 x 3 neighbourhood, edges repeated. A lone outlier
// among equal neighbours disappears even in a corner, where repetition counts it four times out of
// nine, one short of a majority.
FloatPlane Median3(const FloatPlane& plane) {
    const int32_t h = plane.height();
    const int32_t w = plane.width();
    FloatPlane out(h, w, kNoFill);  // every sample is written below
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        std::array<float, 9> v{};
        for (int32_t x = 0; x < w; ++x) {
            size_t k = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const float* row = plane.row(std::clamp(y + dy, 0, h - 1));
                for (int32_t dx = -1; dx <= 1; ++dx) v[k++] = row[std::clamp(x + dx, 0, w - 1)];
            }
            // Only the fifth smallest of the nine has to be in place, so a full sort is not
            // needed. The order of v is lost, but it is refilled for the next pixel.
            std::nth_element(v.begin(), v.begin() + 4, v.end());
            out.row(y)[x] = v[4];
        }
    }
    return out;
}

// The median runs on the blocks before interpolation, so that one stray vector is not spread over
// its surroundings. The two components are filtered separately, and a resulting pair need not be
// one that a block had. Both planes must have the same block grid, since the positions come from
// dy alone.
PerPixelMotion VectorsPerPixel(const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize, int32_t height,
                               int32_t width) {
    const Interpolation rows = betweenCentres(height, dy.height(), blockSize);
    const Interpolation columns = betweenCentres(width, dy.width(), blockSize);
    return {interpolateBlocks(Median3(dy), rows, columns), interpolateBlocks(Median3(dx), rows, columns)};
}

FloatPlane WarpByTiles(const FloatPlane& src, const PerPixelMotion& motion) { return warpByTiles(src, motion); }

FloatPlane WarpByTiles(const FloatPlane& src, const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize) {
    return warpByTiles(src, VectorsPerPixel(dy, dx, blockSize, src.height(), src.width()));
}

ComplexPlane WarpByTilesComplex(const ComplexPlane& src, const PerPixelMotion& motion) {
    return warpByTiles(src, motion);
}

ComplexPlane WarpByTilesComplex(const ComplexPlane& src, const FloatPlane& dy, const FloatPlane& dx,
                                int32_t blockSize) {
    return warpByTiles(src, VectorsPerPixel(dy, dx, blockSize, src.height(), src.width()));
}

FloatPlane WarpBilinearTiles(const FloatPlane& src, const PerPixelMotion& motion, float rowOffset, int32_t height,
                             int32_t width) {
    return warpBilinear(src, motion, rowOffset, height, width);
}

FloatPlane WarpBilinearTiles(const FloatPlane& src, const FloatPlane& dy, const FloatPlane& dx, int32_t blockSize,
                             float rowOffset, int32_t height, int32_t width) {
    // The vectors are spread over the output size, which is what the warp loops over, not over the
    // source's.
    return WarpBilinearTiles(src, VectorsPerPixel(dy, dx, blockSize, height, width), rowOffset, height, width);
}

ComplexPlane WarpBilinearTilesComplex(const ComplexPlane& src, const PerPixelMotion& motion, float rowOffset,
                                      int32_t height, int32_t width) {
    return warpBilinear(src, motion, rowOffset, height, width);
}

// Magnitude of the locally averaged a * conj(b), divided by the root of the two averaged powers. A
// constant phase difference between the planes leaves it near 1; a phase difference that varies
// within the window makes the products cancel and lowers it. Both planes must have the same size.
FloatPlane ComplexCoherence(const ComplexPlane& a, const ComplexPlane& b, int32_t radius) {
    const int32_t h = a.height();
    const int32_t w = a.width();
    // Every sample of these planes is written below.
    FloatPlane crossRe(h, w, kNoFill), crossIm(h, w, kNoFill), powerA(h, w, kNoFill), powerB(h, w, kNoFill);
    const size_t n = a.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) {
        const Complex cross = mulConj(a.data()[i], b.data()[i]);
        crossRe.data()[i] = cross.real();
        crossIm.data()[i] = cross.imag();
        powerA.data()[i] = abs2(a.data()[i]);
        powerB.data()[i] = abs2(b.data()[i]);
    }
    // The averaging has to come before the magnitude and the division: sample by sample, the ratio
    // would be about 1 wherever both planes are well above zero.
    crossRe = BoxBlur(crossRe, radius);
    crossIm = BoxBlur(crossIm, radius);
    powerA = BoxBlur(powerA, radius);
    powerB = BoxBlur(powerB, radius);
    FloatPlane out(h, w, kNoFill);
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) {
        const float cross = magnitude({crossRe.data()[i], crossIm.data()[i]});
        const float power = std::sqrt(std::max(powerA.data()[i] * powerB.data()[i], 0.0f));
        // The small term makes two empty areas give 0 instead of 0 / 0, and the cap holds rounding
        // to at most 1.
        out.data()[i] = std::min(1.0f, cross / (power + 1e-6f));
    }
    return out;
}

// Each pixel takes its block's squared confidence, so 0.5 counts as 0.25 while 1 stays 1, and the
// blur then softens the steps between blocks.
FloatPlane UpsampleConfidence(const FloatPlane& confidence, int32_t blockSize, int32_t height, int32_t width) {
    if (confidence.empty()) return FloatPlane(height, width);  // blurred zeros
    FloatPlane blocky(height, width, kNoFill);  // every sample is written below
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < height; ++y) {
        // Pixels past the last whole block reuse it: with two block rows of 8, row 17 gives 17 / 8
        // = 2, held to 1.
        const float* c = confidence.row(std::min(confidence.height() - 1, y / blockSize));
        float* o = blocky.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const float v = c[std::min(confidence.width() - 1, x / blockSize)];
            o[x] = v * v;
        }
    }
    return BoxBlur(blocky, 8);
}

// Squares and median-filters on the small block grid, then interpolates between block centres,
// which replaces the full-size blur of UpsampleConfidence. The values of the two differ. An empty
// grid passes through to interpolateBlocks, which handles it.
FloatPlane UpsampleConfidenceFast(const FloatPlane& confidence, int32_t blockSize, int32_t height, int32_t width) {
    const Interpolation rows = betweenCentres(height, confidence.height(), blockSize);
    const Interpolation columns = betweenCentres(width, confidence.width(), blockSize);
    return interpolateBlocks(Median3(squared(confidence)), rows, columns);
}

// A cached field replaces the estimation, and blockSize and searchRange then go unused. A given
// perPixel replaces only the vectors; the confidence still comes from the field, so the two should
// describe the same motion.
MotionCompensatedResult MotionCompensatePrev(const NeighborRawState& raw, const FloatPlane& cur, int32_t blockSize,
                                             int32_t searchRange, const MotionField* cached, bool fast,
                                             const PerPixelMotion* perPixel) {
    MotionField estimated;
    if (!cached) estimated = EstimateMotion(raw.luma, cur, blockSize, searchRange);
    // From here on the field's own blockSize counts, as a cached field may have been made with
    // another than the argument.
    const MotionField& field = cached ? *cached : estimated;
    const int32_t h = raw.luma.height();
    const int32_t w = raw.luma.width();
    PerPixelMotion own;
    if (!perPixel) own = VectorsPerPixel(field.dy, field.dx, field.blockSize, h, w);
    const PerPixelMotion& motion = perPixel ? *perPixel : own;
    MotionCompensatedResult r;
    // Composite and carrier move together: their sources are found once.
    r.composite = FloatPlane(h, w, kNoFill);
    r.carrier = ComplexPlane(h, w, kNoFill);
    // The indices are built for the luma's size, so composite and carrier must share it.
    // Whole-sample gathering with one index row keeps each composite sample paired with its own
    // carrier value.
    tileSources(motion, h, w, [&](int32_t y, const int32_t* index) {
        gatherRow(raw.composite, y, index, r.composite);
        gatherRow(raw.carrier, y, index, r.carrier);
    });
    r.confidence = fast ? UpsampleConfidenceFast(field.confidence, field.blockSize, h, w)
                        : UpsampleConfidence(field.confidence, field.blockSize, h, w);
    return r;
}

}  // namespace zel
