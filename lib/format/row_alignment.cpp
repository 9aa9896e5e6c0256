/*
 * Finds where the horizontal sync edge falls in stored rows and derives from it how the rows were
 * cut. measureRowZeroH takes one edge position per row and reduces them to a median;
 * resolveFrameNativeAlignment compares that position with the places the known cuts would put it.
 * A missing measurement passes between them as an empty optional and ends as sync-start rows.
 */
#include "format/row_alignment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"

namespace tsr::format {
namespace {

// A sync edge must be a clean step: this many samples above the threshold before it and at or
// below it from the edge on, so picture transitions and noise spikes are not taken for sync.
constexpr int32_t kEdgeGuard = 20;

// The interpolated position of the row's first clean falling edge through `threshold`.
std::optional<double> findRowEdge(const uint16_t* row, int32_t width, int32_t threshold) {
    // The second remainder is needed because % keeps the sign in C++: in a row of 910, index -1
    // becomes 909.
    auto at = [row, width](int32_t i) { return static_cast<int32_t>(row[((i % width) + width) % width]); };
    for (int32_t j = 0; j < width; ++j) {
        const int32_t previous = at(j - 1);
        const int32_t current = row[j];
        if (previous <= threshold || current > threshold) continue;
        bool clean = true;
        for (int32_t k = 1; k <= kEdgeGuard && clean; ++k)
            clean = at(j - k) > threshold && at(j + k - 1) <= threshold;
        if (!clean) continue;
        // Linear interpolation between the two samples. Falling from 10240 to 2048 through 8192
        // gives 2048 / 8192 = 0.25, so the edge is at j - 0.75.
        const double fraction =
            previous > current ? static_cast<double>(previous - threshold) / (previous - current) : 0.5;
        const double position = j - 1 + fraction;
        // An edge between the row's last and first sample is found at j = 0 and comes out
        // negative; adding width moves it to the row's end.
        return position < 0 ? position + width : position;
    }
    return std::nullopt;
}

}  // namespace

int32_t syncThreshold16(SampleLevels10b levels) {
    // Rounded down on the 10-bit scale before scaling: levels summing to 261 give 130 and then
    // 8320, not 8352.
    return static_cast<int32_t>(std::floor((levels.sync + levels.blanking) / 2.0)) * 64;
}

std::optional<double> measureRowZeroH(std::span<const uint16_t> samples, int32_t rowCount, int32_t rowWidth,
                                      SampleLevels10b levels) {
    if (rowCount <= 0 || rowWidth <= 0) return std::nullopt;
    const int32_t rows = static_cast<int32_t>(std::min<size_t>(rowCount, samples.size() / rowWidth));
    if (rows <= 0) return std::nullopt;
    const int32_t threshold = syncThreshold16(levels);
    std::vector<double> edges;
    edges.reserve(rows);
    for (int32_t r = 0; r < rows; ++r)
        if (auto edge = findRowEdge(samples.data() + size_t(r) * rowWidth, rowWidth, threshold)) edges.push_back(*edge);
    // Also guarantees at least one edge for the median, since rows is positive here.
    if (2 * edges.size() < size_t(rows)) return std::nullopt;
    const auto median = edges.begin() + edges.size() / 2;
    // Only the middle element has to be in its sorted place. A median keeps a few stray edges from
    // shifting the result; of four edges it is the third smallest.
    std::nth_element(edges.begin(), median, edges.end());
    return *median;
}

HorizontalAlignment resolveFrameNativeAlignment(const VideoStandardPreset& preset, std::optional<double> zeroH,
                                                std::string_view label) {
    constexpr double kTolerance = 8.0;
    if (!zeroH) {
        log::debug().separator("") << label << ": no measurable sync edge; assuming sync-start rows";
        return HorizontalAlignment::SYNC_START;
    }
    const double m = *zeroH;
    const double blankingZeroH = preset.blankingRowZeroH;
    if (std::abs(m - blankingZeroH) <= kTolerance) {
        log::debug().separator("") << label << ": blanking-start rows (0H at " << m << ")";
        return HorizontalAlignment::BLANKING_START;
    }
    // Distance is measured around the row, because an edge just before the row start shows up near
    // its end: 909.6 in a row of 910 is 0.4 away.
    if (std::min(rowWidth(preset) - m, m) <= kTolerance) {
        log::debug().separator("") << label << ": sync-start rows (0H at " << m << ")";
        return HorizontalAlignment::SYNC_START;
    }
    // A row that starts with active picture has its blanking activeWidth samples later, and 0H
    // moves along with it.
    if (std::abs(m - (blankingZeroH + preset.activeWidth)) <= kTolerance) {
        log::warn().separator("") << label << ": rows appear active-start aligned (0H at " << m
                                  << "); not servable without a row re-cut, using sync-start windows;"
                                  << " colour decoding will misbehave";
        return HorizontalAlignment::SYNC_START;
    }
    log::warn().separator("") << label << ": row 0H measured at " << m
                              << ", matching no known cut; using sync-start windows";
    return HorizontalAlignment::SYNC_START;
}

}  // namespace tsr::format
