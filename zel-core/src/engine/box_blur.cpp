/*
 * Computes box means in two separable passes, rows first and then columns, at a cost per sample
 * that does not grow with the radius. The row pass takes differences of prefix sums; the column
 * pass slides one running sum down each column. Both accumulate in double precision and write to a
 * new plane, with groups of rows or blocks of columns shared out among threads.
 */
#include "engine/box_blur.h"

#include <algorithm>
#include <vector>

#include "base/simd.h"

namespace zel {
namespace {

constexpr int32_t kRowsTogether = 4;

// Rows y0 .. y0 + count - 1 (count <= kRowsTogether) through prefix sums in double precision.
// Each row's sums are one chain of dependent additions; built side by side, the chains overlap.
TSR_ROW_KERNEL
void blurRows(const FloatPlane& plane, FloatPlane& out, int32_t y0, int32_t count, int32_t r,
              std::vector<double>& prefix) {
    const int32_t n = plane.width();
    // Entry k holds the sum of a row's first k samples, so a row of n samples needs n + 1 entries.
    const size_t stride = static_cast<size_t>(n) + 1;
    prefix.resize(kRowsTogether * stride);
    const float* in[kRowsTogether];
    double* sums[kRowsTogether];
    for (int32_t j = 0; j < count; ++j) {
        in[j] = plane.row(y0 + j);
        sums[j] = prefix.data() + j * stride;
        sums[j][0] = 0.0;
    }
    for (int32_t k = 0; k < n; ++k)
        for (int32_t j = 0; j < count; ++j) sums[j][k + 1] = sums[j][k] + in[j][k];
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    // Samples whose whole window lies inside the row, between the two ends.
    const int32_t begin = std::min(n, r);
    // With n = 10 and r = 2 the middle runs from 2 to 7, and k = 7 reads s[10], the last entry.
    // With n = 3 and r = 5 both bounds are 3 and the first loop does the whole row.
    const int32_t end = std::max(begin, n - r);
    for (int32_t j = 0; j < count; ++j) {
        const double* s = sums[j];
        float* o = out.row(y0 + j);
        const auto atEnd = [&](int32_t k) {
            // The window is cut at the row's ends: for k = 0 and r = 2 this is s[3] - s[0], three
            // samples still scaled by 1/5.
            o[k] = static_cast<float>((s[std::min(n, k + r + 1)] - s[std::max(0, k - r)]) * scale);
        };
        for (int32_t k = 0; k < begin; ++k) atEnd(k);
        for (int32_t k = begin; k < end; ++k) o[k] = static_cast<float>((s[k + r + 1] - s[k - r]) * scale);
        for (int32_t k = end; k < n; ++k) atEnd(k);
    }
}

constexpr int32_t kBlock = 64;

// Columns x0 .. x0 + n - 1 (n <= kBlock) with one sliding sum per column, touching rows in
// storage order.
TSR_ROW_KERNEL
void blurColumns(const FloatPlane& plane, FloatPlane& out, int32_t x0, int32_t n, int32_t r) {
    const int32_t h = plane.height();
    const double scale = 1.0f / static_cast<float>(2 * r + 1);
    double sum[kBlock] = {};
    // Starts with the window of row 0, which is why nothing enters or leaves at y = 0 below.
    for (int32_t k = 0; k <= std::min(r, h - 1); ++k) {
        const float* in = plane.row(k) + x0;
        for (int32_t i = 0; i < n; ++i) sum[i] += in[i];
    }
    for (int32_t y = 0; y < h; ++y) {
        if (y > 0 && y + r < h) {
            const float* in = plane.row(y + r) + x0;
            for (int32_t i = 0; i < n; ++i) sum[i] += in[i];
        }
        // At y = 3 with r = 2, row 5 has entered and row 0 leaves. The leaving row is read again
        // from the input, so out must not share storage with plane.
        if (y > 0 && y - r - 1 >= 0) {
            const float* in = plane.row(y - r - 1) + x0;
            for (int32_t i = 0; i < n; ++i) sum[i] -= in[i];
        }
        float* o = out.row(y) + x0;
        for (int32_t i = 0; i < n; ++i) o[i] = static_cast<float>(sum[i] * scale);
    }
}

}  // namespace

FloatPlane BoxBlur1DRows(const FloatPlane& plane, int32_t r) {
    FloatPlane out(plane.height(), plane.width(), kNoFill);
    const int32_t groups = (plane.height() + kRowsTogether - 1) / kRowsTogether;
#pragma omp parallel
    {
        std::vector<double> prefix;
#pragma omp for schedule(static)
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t y0 = g * kRowsTogether;
            blurRows(plane, out, y0, std::min(kRowsTogether, plane.height() - y0), r, prefix);
        }
    }
    return out;
}

FloatPlane BoxBlur1DCols(const FloatPlane& plane, int32_t r) {
    const int32_t h = plane.height();
    const int32_t w = plane.width();
    FloatPlane out(h, w, kNoFill);
    const int32_t blocks = (w + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static)
    for (int32_t b = 0; b < blocks; ++b) blurColumns(plane, out, b * kBlock, std::min(kBlock, w - b * kBlock), r);
    return out;
}

FloatPlane BoxBlur(const FloatPlane& plane, int32_t r) { return BoxBlur1DCols(BoxBlur1DRows(plane, r), r); }

}  // namespace zel
