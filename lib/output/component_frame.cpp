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

void sizePlane(std::vector<double>& plane, size_t size, int32_t width, int32_t height,
               const std::optional<PlaneWindow>& written) {
    if (!written) {
        plane.assign(size, 0.0);
        return;
    }
    plane.resize(size);
    clearOutside(plane, width, height, *written);
}

}  // namespace

void setUnwrittenPoison(bool on) { poisonUnwritten.store(on, std::memory_order_relaxed); }

void ComponentFrame::init(const metadata::VideoParameters& videoParameters, bool lumaOnly,
                          std::optional<PlaneWindow> lumaWritten, std::optional<PlaneWindow> chromaWritten) {
    width = std::max(videoParameters.fieldWidth, 0);
    const int64_t rows = 2 * int64_t{videoParameters.fieldHeight} - 1;
    height = static_cast<int32_t>(std::clamp<int64_t>(rows, 0, INT32_MAX));
    chromaRowComponent.clear();
    clickSpans.clear();
    lineSequential = false;
    chromaIdent = {};
    clickThresholds = {};

    const size_t size = static_cast<size_t>(width) * height;
    sizePlane(y, size, width, height, lumaWritten);
    if (lumaOnly) {
        std::vector<double>().swap(u);
        std::vector<double>().swap(v);
    } else {
        sizePlane(u, size, width, height, chromaWritten);
        sizePlane(v, size, width, height, chromaWritten);
    }
}

}  // namespace tsr::output
