/*
 * Measures the colour burst in a fixed column window of each row and condenses many rows into one
 * result. burstWindow first limits columns and rows to what the samples can supply. The 625-line
 * path turns each row into a frequency and compares even rows with odd ones; the NTSC paths turn
 * each row into a phasor and either let it vote on polarity or add its phase to running sums.
 * addNtscBurstPhases never clears those sums, so several fields can be gathered before
 * burstPhaseError is called.
 */
#include "format/burst_measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tsr::format {
namespace {

struct Window {
    int32_t begin;
    int32_t end;
    int32_t rows;
    int32_t length() const { return end - begin; }
};

Window burstWindow(size_t sampleCount, int32_t rowCount, int32_t rowWidth, int32_t burstStart, int32_t burstEnd) {
    if (rowCount <= 0 || rowWidth <= 0) return {0, 0, 0};
    // The division drops an incomplete last row, so later code can index a full rowWidth in each
    // row counted.
    const int32_t rows = static_cast<int32_t>(std::min<size_t>(rowCount, sampleCount / rowWidth));
    const int32_t begin = std::max(burstStart, 0);
    // The end is never below the begin, so length() is zero rather than negative when the burst
    // lies outside the row.
    return {begin, std::max(begin, std::min(burstEnd, rowWidth)), rows};
}

// Frequency of one row's window from its lag-one autocorrelation, or a negative value when the
// window is too short or too quiet to carry a carrier.
double rowFrequency(const uint16_t* window, int32_t n, double sampleRate, double minimumRms) {
    constexpr int32_t kMinimumWindow = 16;
    if (n < kMinimumWindow) return -1.0;
    double mean = 0.0;
    for (int32_t k = 0; k < n; ++k) mean += window[k];
    // The mean has to go first: a constant offset would push the lag-one ratio towards 1 and the
    // frequency towards zero.
    mean /= n;
    double power = 0.0;
    double lagged = 0.0;
    double previous = window[0] - mean;
    power += previous * previous;
    for (int32_t k = 1; k < n; ++k) {
        const double d = window[k] - mean;
        power += d * d;
        lagged += d * previous;
        previous = d;
    }
    // The test for zero power prevents 0 / 0 on a flat row even when minimumRms is zero.
    if (power == 0.0 || std::sqrt(power / n) < minimumRms) return -1.0;
    // For a sine the ratio is near the cosine of the phase step per sample. A ratio of 0 means a
    // quarter turn, so the result is sampleRate / 4. The clamp keeps rounding from leaving the
    // domain of acos.
    return std::acos(std::clamp(lagged / power, -1.0, 1.0)) * sampleRate / (2.0 * std::numbers::pi);
}

}  // namespace

PorchSignature measure625ChromaPorchSignature(std::span<const uint16_t> samples, int32_t rowCount,
                                              int32_t rowWidth, int32_t burstStart, int32_t burstEnd,
                                              double sampleRate, int32_t blanking16, int32_t white16) {
    constexpr int32_t kMinimumRows = 24;
    const Window window = burstWindow(samples.size(), rowCount, rowWidth, burstStart, burstEnd);
    const double minimumRms = (white16 - blanking16) * 0.01;
    std::array<double, 2> sum{};
    std::array<int32_t, 2> count{};
    for (int32_t r = 0; r < window.rows; ++r) {
        const uint16_t* row = samples.data() + size_t(r) * rowWidth;
        const double frequency = rowFrequency(row + window.begin, window.length(), sampleRate, minimumRms);
        if (frequency < 0.0) continue;
        // Parity comes from the row's own index, so a skipped row does not move later rows into
        // the other group.
        sum[r % 2] += frequency;
        ++count[r % 2];
    }
    PorchSignature result;
    // Both parities need a row, since each count is a divisor below; otherwise the result stays
    // invalid.
    if (count[0] + count[1] < kMinimumRows || count[0] == 0 || count[1] == 0) return result;
    result.meanFrequencyHz = (sum[0] + sum[1]) / (count[0] + count[1]);
    result.alternationHz = std::abs(sum[0] / count[0] - sum[1] / count[1]);
    result.valid = true;
    return result;
}

namespace {

// The burst's phasor from the four lattice phases of one row's window, in (cosine, sine) form.
struct Phasor {
    double cosine;
    double sine;
};

// Columns are sorted by j % 4, so phase is relative to the row start. Subtracting samples half a
// cycle apart cancels any constant level and leaves a length of twice the sine's amplitude: 2000
// for an amplitude of 1000. The window must span at least four columns or a count is zero; both
// callers check this.
Phasor latticePhasor(const uint16_t* row, int32_t begin, int32_t end, int32_t blanking16) {
    std::array<double, 4> sum{};
    std::array<int32_t, 4> count{};
    for (int32_t j = begin; j < end; ++j) {
        sum[j % 4] += static_cast<double>(row[j]) - blanking16;
        ++count[j % 4];
    }
    return {sum[0] / count[0] - sum[2] / count[2], sum[3] / count[3] - sum[1] / count[1]};
}

// Where a locked capture's burst phasor lies (and, inverted, 180 degrees on).
constexpr double kLockedBurstDegrees = -33.0;

}  // namespace

void addNtscBurstPhases(std::span<const uint16_t> samples, int32_t lineCount, int32_t rowWidth, int32_t burstStart,
                        int32_t burstEnd, int32_t blanking16, int32_t white16, BurstPhaseSums& sums) {
    const double threshold = (white16 - blanking16) * 5.0 / 100.0;
    const Window window = burstWindow(samples.size(), lineCount, rowWidth, burstStart, burstEnd);
    if (window.length() < 4) return;
    const double locked = kLockedBurstDegrees * std::numbers::pi / 180.0;
    for (int32_t i = 0; i < window.rows; ++i) {
        const Phasor p = latticePhasor(samples.data() + size_t(i) * rowWidth, window.begin, window.end, blanking16);
        if (std::hypot(p.sine, p.cosine) < threshold) continue;
        // Doubling the angle folds the inverted lines onto the others.
        const double doubled = 2.0 * (std::atan2(p.sine, p.cosine) - locked);
        // Unit vectors give each clear line the same weight, however strong its burst. Deviations
        // of 5 and 185 degrees double to 10 and 370 and add the same vector.
        sums.cosine += std::cos(doubled);
        sums.sine += std::sin(doubled);
        ++sums.lines;
    }
}

BurstPhaseError burstPhaseError(const BurstPhaseSums& sums) {
    if (sums.lines == 0) return {};
    // The mean vector's length is 1 when the lines agree and falls towards 0 as they scatter.
    // Deviations of +10 and -10 degrees double to +-20 and give about 0.94.
    const double length = std::hypot(sums.cosine, sums.sine) / static_cast<double>(sums.lines);
    const double toDegrees = 180.0 / std::numbers::pi;
    // The factor 0.5 undoes the doubling; that example yields mean 0 and spread about 10.1
    // degrees. The clamp keeps the logarithm finite when the vectors cancel, and the root real
    // when rounding lifts the length above 1.
    return {0.5 * std::atan2(sums.sine, sums.cosine) * toDegrees,
            0.5 * std::sqrt(-2.0 * std::log(std::clamp(length, 1e-12, 1.0))) * toDegrees};
}

BurstPolarity measureNtscFieldBurstPolarity(std::span<const uint16_t> samples, int32_t firstLineIndex,
                                            int32_t lineCount, int32_t rowWidth, int32_t burstStart,
                                            int32_t burstEnd, int32_t blanking16, int32_t white16) {
    // Burst phase axis on the 4fsc lattice: a line votes by the side of it its burst falls on.
    constexpr double kAxisSine = 0.5446;
    constexpr double kAxisCosine = 0.8387;
    constexpr int32_t kMinimumLines = 4;
    BurstPolarity result;
    result.threshold = (white16 - blanking16) * 5.0 / 100.0;
    const Window window = burstWindow(samples.size(), lineCount, rowWidth, burstStart, burstEnd);
    // Every lattice phase needs a sample in every line.
    if (window.length() < 4) return result;

    int32_t voters = 0;
    int32_t ones = 0;
    for (int32_t i = 0; i < window.rows; ++i) {
        const Phasor p = latticePhasor(samples.data() + size_t(i) * rowWidth, window.begin, window.end, blanking16);
        if (std::hypot(p.sine, p.cosine) < result.threshold) continue;
        ++voters;
        // The constants are the sine and cosine of 33 degrees, so a burst at -33 degrees projects
        // to -1 and sets side, and one at 147 degrees projects to +1.
        const bool side = kAxisSine * p.sine - kAxisCosine * p.cosine < 0.0;
        ones += side ^ ((firstLineIndex & 1) != 0) ^ ((i & 1) != 0) ? 1 : 0;
    }
    if (voters < kMinimumLines) return result;
    // Whole numbers keep the three-quarter limit exact: of 10 voters, 8 suffice (32 >= 30) but 7
    // do not (28 < 30).
    const bool mostlyOnes = 4 * int64_t{ones} >= 3 * int64_t{voters};
    const bool mostlyZeros = 4 * int64_t{voters - ones} >= 3 * int64_t{voters};
    if (!mostlyOnes && !mostlyZeros) return result;
    result.measurable = true;
    result.polarity = mostlyOnes ? 1 : 0;
    return result;
}

}  // namespace tsr::format
