#include "engine/box_blur.h"

#include <algorithm>
#include <vector>

namespace zel {
namespace {

// One row through prefix sums in double precision.
void blurRow(const float* in, float* out, int32_t n, int32_t r, std::vector<double>& prefix) {
    prefix.resize(static_cast<size_t>(n) + 1);
    prefix[0] = 0.0;
    for (int32_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + in[k];
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int32_t k = 0; k < n; ++k) {
        const double sum = prefix[std::min(n, k + r + 1)] - prefix[std::max(0, k - r)];
        out[k] = static_cast<float>(sum * scale);
    }
}

}  // namespace

FloatPlane BoxBlur1DRows(const FloatPlane& plane, int32_t r) {
    FloatPlane out(plane.height(), plane.width(), kNoFill);
#pragma omp parallel
    {
        std::vector<double> prefix;
#pragma omp for schedule(static)
        for (int32_t y = 0; y < plane.height(); ++y) blurRow(plane.row(y), out.row(y), plane.width(), r, prefix);
    }
    return out;
}

// Runs down blocks of columns with one sliding sum per column, touching rows in storage order.
FloatPlane BoxBlur1DCols(const FloatPlane& plane, int32_t r) {
    constexpr int32_t kBlock = 64;
    const int32_t h = plane.height();
    const int32_t w = plane.width();
    FloatPlane out(h, w, kNoFill);
    const double scale = 1.0f / static_cast<float>(2 * r + 1);
    const int32_t blocks = (w + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(static)
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t x0 = b * kBlock;
        const int32_t n = std::min(kBlock, w - x0);
        double sum[kBlock] = {};
        for (int32_t k = 0; k <= std::min(r, h - 1); ++k) {
            const float* in = plane.row(k) + x0;
            for (int32_t i = 0; i < n; ++i) sum[i] += in[i];
        }
        for (int32_t y = 0; y < h; ++y) {
            if (y > 0 && y + r < h) {
                const float* in = plane.row(y + r) + x0;
                for (int32_t i = 0; i < n; ++i) sum[i] += in[i];
            }
            if (y > 0 && y - r - 1 >= 0) {
                const float* in = plane.row(y - r - 1) + x0;
                for (int32_t i = 0; i < n; ++i) sum[i] -= in[i];
            }
            float* o = out.row(y) + x0;
            for (int32_t i = 0; i < n; ++i) o[i] = static_cast<float>(sum[i] * scale);
        }
    }
    return out;
}

FloatPlane BoxBlur(const FloatPlane& plane, int32_t r) { return BoxBlur1DCols(BoxBlur1DRows(plane, r), r); }

}  // namespace zel
