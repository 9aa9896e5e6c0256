#include "decoders/secam_clicks.h"

#include <algorithm>
#include <cmath>

#include "decoders/secam_constants.h"

namespace tsr::decoders::secam {
namespace {

constexpr int32_t kWiden = 3;
constexpr int32_t kLongestInterpolated = 48;

// Replaces deviations [a, b) of row k: a straight line between the good neighbours when the run
// is short and inside the row, else the same samples of line k - 2 (zero on lines 0 and 1).
void repairRun(double* row, const double* twoAbove, int32_t width, int32_t x, int32_t e, int32_t a, int32_t b) {
    if (e + kWiden < width && x >= kWiden + 1 && b - a <= kLongestInterpolated) {
        const double from = row[a - 1], to = row[b];
        const double length = b - a + 1;
        for (int32_t i = a; i < b; ++i) row[i] = from + (to - from) * (i - a + 1) / length;
    } else if (twoAbove) {
        std::copy(twoAbove + a, twoAbove + b, row + a);
    } else {
        std::fill(row + a, row + b, 0.0);
    }
}

}  // namespace

double porchJitter(std::span<const LineMeasure> lines, LineRange active, double reference, const FieldIdent& ident) {
    const double midpoint = (ident.dbCarrier + ident.drCarrier) / 2.0;
    std::vector<double> distances;
    for (int32_t k = active.first; k < active.end; ++k) {
        if (!usablePorch(lines[k], reference)) continue;
        const double f = lines[k].porchFrequency;
        distances.push_back(std::abs(f - (f > midpoint ? ident.drCarrier : ident.dbCarrier)));
    }
    if (distances.empty()) return 0.0;
    const auto middle = distances.begin() + static_cast<ptrdiff_t>(distances.size() / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    return 6.0 * *middle;
}

output::ClickThresholds clickThresholds(const ClickSettings& settings, double jitter) {
    output::ClickThresholds t;
    t.valid = true;
    t.envelopeDipDb = settings.envelopeDipDb > 0.0 ? settings.envelopeDipDb : 12.0 - 6.0 * settings.level;
    t.frequencyOvershoot = settings.overshoot > 0.0
                               ? settings.overshoot
                               : jitter / 506000.0 + std::max(1.15, 2.6 - 1.6 * settings.level);
    return t;
}

void repairClicks(std::span<double> deviations, std::span<const double> envelope, int32_t width,
                  LineRange active, const std::vector<uint8_t>& isDr, int32_t scanStart, int32_t scanEnd,
                  const output::ClickThresholds& thresholds, int32_t fieldOffset, std::vector<double>& scratch,
                  std::vector<output::ClickSpan>& spans) {
    if (scanStart >= scanEnd) return;
    const double ratio = std::pow(10.0, -thresholds.envelopeDipDb / 20.0);
    for (int32_t k = active.first; k < active.end; ++k) {
        const double* envelopeRow = envelope.data() + static_cast<size_t>(k) * width;
        scratch.assign(envelopeRow + scanStart, envelopeRow + scanEnd);
        const auto middle = scratch.begin() + static_cast<ptrdiff_t>(scratch.size() / 2);
        std::nth_element(scratch.begin(), middle, scratch.end());
        const double envelopeFloor = ratio * *middle;
        if (!(*middle > 0.0)) continue;

        const bool dr = isDr[k] != 0;
        const double low = thresholds.frequencyOvershoot * lowLimit(dr);
        const double high = thresholds.frequencyOvershoot * highLimit(dr);
        double* row = deviations.data() + static_cast<size_t>(k) * width;
        const double* twoAbove = k >= 2 ? row - 2 * static_cast<size_t>(width) : nullptr;
        const auto isClick = [&](int32_t x) {
            return row[x] < low || row[x] > high || envelopeRow[x] < envelopeFloor;
        };
        for (int32_t x = scanStart; x < scanEnd;) {
            if (!isClick(x)) {
                ++x;
                continue;
            }
            int32_t e = x + 1;
            while (e < scanEnd && isClick(e)) ++e;
            const int32_t a = std::max(x, kWiden) - kWiden;
            const int32_t b = std::min(e + kWiden, width);
            repairRun(row, twoAbove, width, x, e, a, b);
            spans.push_back({2 * k + fieldOffset, a, b});
            x = b;
        }
    }
}

}  // namespace tsr::decoders::secam
