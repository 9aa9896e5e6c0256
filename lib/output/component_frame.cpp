/*
 * Sizes and zeroes the planes of a decoded frame without touching samples that its writer will
 * overwrite or that are still zero. ComponentFrame::init works out the shape, and sizePlane then
 * zeroes a plane whole, leaves it alone, or has clearOutside zero what lies outside the declared
 * window. Leaving it alone relies on the window recorded by the previous init, so a writer must
 * keep inside the window it declared.
 */
#include "output/component_frame.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace tsr::output {
namespace {

std::atomic<bool> poisonUnwritten{false};

}  // namespace

void clearOutside(std::vector<double>& plane, int32_t width, int32_t height, const PlaneWindow& w) {
    const bool poison = poisonUnwritten.load(std::memory_order_relaxed);
    const int32_t first = std::clamp(w.firstRow, 0, height);
    // The inclusive last row becomes an exclusive end: rows 2 to 5 of 10 give first 2 and end 6.
    // Clamping from first upwards makes an empty window, such as the default with lastRow −1, zero
    // the whole plane.
    const int32_t end = std::clamp(w.lastRow + 1, first, height);
    const int32_t left = std::clamp(w.firstSample, 0, width);
    const int32_t right = std::clamp(w.endSample, left, width);
    const auto row = [&](int32_t r) { return plane.begin() + static_cast<std::ptrdiff_t>(r) * width; };
    std::fill(plane.begin(), row(first), 0.0);
    for (int32_t r = first; r < end; ++r) {
        std::fill(row(r), row(r) + left, 0.0);
        if (poison) std::fill(row(r) + left, row(r) + right, std::numeric_limits<double>::quiet_NaN());
        std::fill(row(r) + right, row(r) + width, 0.0);
    }
    std::fill(row(end), plane.end(), 0.0);
}

namespace {

// zeroOutside tells where the plane is known to be zero, before and after.
void sizePlane(std::vector<double>& plane, size_t size, int32_t width, int32_t height,
               const std::optional<PlaneWindow>& written, bool sameShape, std::optional<PlaneWindow>& zeroOutside) {
    if (!written) {
        plane.assign(size, 0.0);
        zeroOutside.reset();
        return;
    }
    const bool poison = poisonUnwritten.load(std::memory_order_relaxed);
    // The size alone is not enough: 4 × 6 and 6 × 4 both hold 24 samples but place the window
    // differently. Poison has to be written anew each time, so it rules out the shortcut.
    if (sameShape && plane.size() == size && zeroOutside == written && !poison) return;
    plane.resize(size);
    clearOutside(plane, width, height, *written);
    zeroOutside = written;
}

}  // namespace

void setUnwrittenPoison(bool on) { poisonUnwritten.store(on, std::memory_order_relaxed); }

void ComponentFrame::init(const metadata::VideoParameters& videoParameters, bool lumaOnly,
                          std::optional<PlaneWindow> lumaWritten, std::optional<PlaneWindow> chromaWritten) {
    const int32_t oldWidth = width;
    const int32_t oldHeight = height;
    width = std::max(videoParameters.fieldWidth, 0);
    // Two interlaced fields make a frame one line short of twice the field height: 313 gives 625.
    // A field height of 0 gives −1, clamped to 0, and 64 bits keep the doubling from overflowing.
    const int64_t rows = 2 * int64_t{videoParameters.fieldHeight} - 1;
    height = static_cast<int32_t>(std::clamp<int64_t>(rows, 0, INT32_MAX));
    const bool sameShape = width == oldWidth && height == oldHeight;
    chromaRowComponent.clear();
    clickSpans.clear();
    lineSequential = false;
    chromaIdent = {};
    clickThresholds = {};

    const size_t size = static_cast<size_t>(width) * height;
    sizePlane(y, size, width, height, lumaWritten, sameShape, lumaZeroOutside);
    if (lumaOnly) {
        // Swapping with a temporary gives the memory back, which clear would keep, and leaves
        // hasChroma false.
        std::vector<double>().swap(u);
        std::vector<double>().swap(v);
        chromaZeroOutside.reset();
    } else {
        // Both chroma planes share one record: the first sizing must not settle it for the second.
        std::optional<PlaneWindow> zeroOutside = chromaZeroOutside;
        sizePlane(u, size, width, height, chromaWritten, sameShape, zeroOutside);
        sizePlane(v, size, width, height, chromaWritten, sameShape, chromaZeroOutside);
    }
}

}  // namespace tsr::output
