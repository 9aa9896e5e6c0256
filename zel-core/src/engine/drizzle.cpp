/*
 * Builds a vertically finer picture of one frame from its own two fields and their neighbours. The
 * two fields are woven and interpolated into a base picture; then each field in reach is moved
 * onto the output grid, and its samples are added with weights that depend on how close they are
 * to the base. The last step divides the sums by the weights and falls back towards the base where
 * little weight arrived.
 */
#include "engine/drizzle.h"

#include <algorithm>
#include <cmath>

#include "engine/motion.h"
#include "engine/temporal.h"

namespace zel {
namespace {

// Output sums of one drizzle.
struct Accumulator {
    FloatPlane weight;
    FloatPlane luma;
    ComplexPlane chroma;
};

// The frame's rows linearly interpolated onto the finer grid.
template <typename T>
BasicPlane<T> baseGrid(const BasicPlane<T>& frame, int32_t scale) {
    const int32_t rows = frame.height() * scale;
    BasicPlane<T> out(rows, frame.width());
    // Keeps f + 1 inside a frame of two or more rows. With 4 rows and scale 2, output row 3 is
    // halfway between rows 1 and 2, while output row 7, at 3.5, gets f = 2 and w = 1.5 and so
    // extends the line through rows 2 and 3.
    const int32_t last = std::max(0, frame.height() - 2);
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < rows; ++i) {
        const float position = static_cast<float>(i) / static_cast<float>(scale);
        const int32_t f = std::clamp(static_cast<int32_t>(std::floor(position)), 0, last);
        const float w = position - static_cast<float>(f);
        const T* a = frame.row(f);
        const T* b = frame.row(std::min(frame.height() - 1, f + 1));
        T* o = out.row(i);
        for (int32_t x = 0; x < frame.width(); ++x) o[x] = (1.0f - w) * a[x] + w * b[x];
    }
    return out;
}

template <typename T>
BasicPlane<T> weave(const std::vector<BasicPlane<T>>& fields, int32_t first, int32_t second, int32_t firstParity) {
    const int32_t h = std::min(fields[first].height(), fields[second].height());
    BasicPlane<T> frame(2 * h, fields[first].width());
    for (int32_t y = 0; y < h; ++y) {
        std::copy_n(fields[first].row(y), frame.width(), frame.row(2 * y + firstParity));
        std::copy_n(fields[second].row(y), frame.width(), frame.row(2 * y + 1 - firstParity));
    }
    return frame;
}

}  // namespace

DrizzleResult DrizzleFrame(int32_t target, const std::vector<FloatPlane>& lumas,
                           const std::vector<ComplexPlane>& chromas, const std::vector<int32_t>& parities,
                           const ZelConfig& config, int32_t scale) {
    const auto n = static_cast<int32_t>(lumas.size());
    if (target < 0 || target + 1 >= n || scale < 1 || chromas.size() != lumas.size() || parities.size() != lumas.size())
        return {};
    const int32_t firstParity = parities[target] == 0 ? 0 : 1;
    const FloatPlane baseY = baseGrid(weave(lumas, target, target + 1, firstParity), scale);
    const ComplexPlane baseC = baseGrid(weave(chromas, target, target + 1, firstParity), scale);
    const int32_t rows = baseY.height();
    const int32_t width = baseY.width();
    const int32_t h = std::min(lumas[target].height(), lumas[target + 1].height());
    const float tolerance = config.drizzleScale > 0.0f ? config.drizzleScale : 3.0f;
    const float d2 = tolerance * tolerance;

    Accumulator acc{FloatPlane(rows, width), FloatPlane(rows, width), ComplexPlane(rows, width)};
    // An anchorReach of 2 takes up to 4 fields on either side of the frame's two, cut at the ends
    // of the window.
    const int32_t reach = 2 * config.anchorReach;
    for (int32_t u = std::max(0, target - reach); u <= std::min(n - 1, target + 1 + reach); ++u) {
        // Each field lands on the frame through its motion to the frame's field of its parity.
        const int32_t q = parities[u] == parities[target] ? target : target + 1;
        PerPixelMotion motion{FloatPlane(h, width), FloatPlane(h, width)};
        FloatPlane confidence(h, width, 1.0f);
        // A field that is its own reference keeps zero motion and full confidence.
        if (u != q) {
            const MotionField m = EstimateMotion(lumas[q], lumas[u], config.motionBlockSize, config.motionSearchRange);
            motion = VectorsPerPixel(m.dy, m.dx, m.blockSize, h, width);
            confidence = UpsampleConfidence(m.confidence, m.blockSize, h, width);
        }
        const float rowParity = static_cast<float>(parities[q] == 0 ? 0 : 1);
        // Rows are splatted one after another: samples of neighbouring field rows may land together.
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t x = 0; x < width; ++x) {
                // Field row 10 with dy = 0.5 and parity 1 lies at frame row 2 * 9.5 + 1 = 20,
                // which at scale 2 is output row 40.
                const float frameRow = 2.0f * (static_cast<float>(r) - motion.dy.row(r)[x]) + rowParity;
                const auto i = static_cast<int32_t>(std::lround(frameRow * static_cast<float>(scale)));
                const auto c = static_cast<int32_t>(std::lround(static_cast<float>(x) - motion.dx.row(r)[x]));
                if (i < 0 || i >= rows || c < 0 || c >= width) continue;
                const float y = lumas[u].row(r)[x];
                const Complex chroma = chromas[u].row(r)[x];
                const float dy = y - baseY.row(i)[c];
                // With the default tolerance of 3, a luma difference of 3 and equal chroma halve
                // the weight: 9 / (9 + 9).
                const float w = confidence.row(r)[x] * d2 / (d2 + dy * dy + abs2(chroma - baseC.row(i)[c]));
                acc.weight.row(i)[c] += w;
                acc.luma.row(i)[c] += w * y;
                acc.chroma.row(i)[c] += w * chroma;
            }
        }
    }

    DrizzleResult out{FloatPlane(rows, width), ComplexPlane(rows, width)};
    const size_t count = out.luma.size();
#pragma omp parallel for schedule(static)
    for (size_t k = 0; k < count; ++k) {
        const float x = acc.weight.data()[k];
        // A weight of 0 leaves the base alone, 0.35 mixes half and half, and 1.05 gives the
        // splatted mean three quarters.
        const float b = x / (x + 0.35f);
        // The lower limit avoids 0 times infinity, a NaN, where no sample landed.
        const float inverse = 1.0f / std::max(x, 1e-9f);
        out.luma.data()[k] = b * acc.luma.data()[k] * inverse + (1.0f - b) * baseY.data()[k];
        out.chroma.data()[k] = b * acc.chroma.data()[k] * inverse + (1.0f - b) * baseC.data()[k];
    }
    return out;
}

}  // namespace zel
