/*
 * Chooses where a field is damaged and overwrites those samples with random levels. placeDropouts
 * picks distinct picture lines and one run on each, and damage takes such a list and fills the
 * runs in the field. Both draw from the caller's generator, so adding or reordering draws changes
 * what a given seed produces.
 */
#include "synth/dropouts.h"

#include <algorithm>
#include <vector>

namespace tsr::synth {
namespace {

constexpr int kShortestRun = 16;
constexpr int kLongestRun = 96;

}  // namespace

metadata::DropOuts placeDropouts(int count, bool secondField, const PictureWindow& window, int fieldHeight,
                                 std::mt19937& rng) {
    // Field lines whose frame row lies strictly inside the active frame lines (never a half line).
    std::vector<int> lines;
    for (int line = 0; line < fieldHeight; ++line) {
        const int frameRow = 2 * line + (secondField ? 1 : 0);
        if (frameRow > window.firstActiveFrameLine && frameRow < window.lastActiveFrameLine) lines.push_back(line);
    }
    // With one run per line, there can be no more runs than usable lines.
    count = std::min<int>(count, static_cast<int>(lines.size()));
    // A partial shuffle: only the first count entries are drawn, each from those not yet taken, so
    // no line repeats.
    for (int i = 0; i < count; ++i)
        std::swap(lines[i], lines[std::uniform_int_distribution<size_t>(i, lines.size() - 1)(rng)]);

    struct Run {
        int start, end, line;
    };
    std::vector<Run> picked(count);
    std::uniform_int_distribution<int> length(kShortestRun, kLongestRun);
    for (int i = 0; i < count; ++i) {
        const int n = length(rng);
        // The active window must be at least kLongestRun wide, or the bounds cross. The end is
        // exclusive.
        const int start = std::uniform_int_distribution<int>(window.activeStart, window.activeEnd - n)(rng);
        picked[i] = {start, start + n, lines[i] + 1};
    }
    // In the order the SQLite sidecar hands runs back.
    std::sort(picked.begin(), picked.end(),
              [](const Run& a, const Run& b) { return a.start != b.start ? a.start < b.start : a.line < b.line; });
    metadata::DropOuts runs(count);
    for (const Run& run : picked) runs.append(run.start, run.end, run.line);
    return runs;
}

void damage(const metadata::DropOuts& runs, int fieldWidth, double low, double high, std::mt19937& rng,
            uint16_t* field) {
    std::uniform_real_distribution<double> level(low, high);
    for (size_t i = 0; i < runs.size(); ++i) {
        // Run lines count from 1, rows from 0.
        uint16_t* row = field + static_cast<size_t>(runs.fieldLine(i) - 1) * fieldWidth;
        for (int h = runs.startx(i); h < runs.endx(i); ++h) row[h] = static_cast<uint16_t>(level(rng));
    }
}

}  // namespace tsr::synth
