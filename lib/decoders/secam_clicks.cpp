#include "decoders/secam_clicks.h"

#include <algorithm>
#include <cmath>

#include "decoders/secam_constants.h"

namespace tsr::decoders::secam {
namespace {

// A row whose envelope is under this share of the field's carries no carrier.
constexpr double kCarrierPresent = 0.25;

// Mean difference (normalised deviation) within which the line two above counts as the same picture.
constexpr double kAlike = 0.1;

// The longest run of marked samples bridged by a straight line; longer ones take the line above.
constexpr int32_t kLongestInterpolated = 42;

// Whether row and other differ by less than kAlike on average over `margin` samples either side
// of [a, b).
bool alike(const double* row, const double* other, int32_t width, int32_t a, int32_t b, int32_t margin) {
    if (!other) return false;
    double sum = 0.0;
    int32_t n = 0;
    for (int32_t i = std::max(a - margin, 0); i < a; ++i, ++n) sum += std::abs(row[i] - other[i]);
    for (int32_t i = b; i < std::min(b + margin, width); ++i, ++n) sum += std::abs(row[i] - other[i]);
    return n > 0 && sum / n < kAlike;
}

// Replaces deviations [a, b) of row k, the marked run [x, e) widened. A short run whose widened
// span lies inside the row is bridged between the good neighbours: along the shape of line k - 2
// where that line matches this one around the span (so a colour edge under the click survives),
// else by a straight line. Other runs take the same samples of line k - 2 (zero on lines 0 and 1).
void repairRun(double* row, const double* twoAbove, int32_t width, int32_t x, int32_t e, int32_t a, int32_t b) {
    if (a > 0 && b < width && e - x <= kLongestInterpolated) {
        const double from = row[a - 1], to = row[b];
        const double length = b - a + 1;
        if (alike(row, twoAbove, width, a, b, b - a)) {
            const double fromUp = twoAbove[a - 1], toUp = twoAbove[b];
            for (int32_t i = a; i < b; ++i)
                row[i] = twoAbove[i] + (from - fromUp) + ((to - toUp) - (from - fromUp)) * (i - a + 1) / length;
            return;
        }
        for (int32_t i = a; i < b; ++i) row[i] = from + (to - from) * (i - a + 1) / length;
    } else if (twoAbove) {
        std::copy(twoAbove + a, twoAbove + b, row + a);
    } else {
        std::fill(row + a, row + b, 0.0);
    }
}

// The element at index n/2 of the sorted values [first, end), sorted in `work`.
double median(std::vector<double>& work, const double* first, const double* end) {
    work.assign(first, end);
    const auto middle = work.begin() + static_cast<ptrdiff_t>(work.size() / 2);
    std::nth_element(work.begin(), middle, work.end());
    return *middle;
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
                  LineRange active, const std::vector<uint8_t>& isDr, const ClickScan& scan,
                  const output::ClickThresholds& thresholds, int32_t fieldOffset, ClickScratch& scratch,
                  std::vector<output::ClickSpan>& spans) {
    if (scan.start >= scan.end || active.first >= active.end) return;
    scratch.levels.clear();
    for (int32_t k = active.first; k < active.end; ++k) {
        const double* envelopeRow = envelope.data() + static_cast<size_t>(k) * width;
        scratch.levels.push_back(median(scratch.envelope, envelopeRow + scan.start, envelopeRow + scan.end));
    }
    const double carrierLevel = kCarrierPresent * median(scratch.envelope, scratch.levels.data(),
                                                         scratch.levels.data() + scratch.levels.size());
    const double ratio = std::pow(10.0, -thresholds.envelopeDipDb / 20.0);
    for (int32_t k = active.first; k < active.end; ++k) {
        const double level = scratch.levels[static_cast<size_t>(k - active.first)];
        if (!(level > 0.0) || level < carrierLevel) continue;
        const double* envelopeRow = envelope.data() + static_cast<size_t>(k) * width;
        const double envelopeFloor = ratio * level;

        const bool dr = isDr[k] != 0;
        const double low = thresholds.frequencyOvershoot * lowLimit(dr);
        const double high = thresholds.frequencyOvershoot * highLimit(dr);
        double* row = deviations.data() + static_cast<size_t>(k) * width;
        const double* twoAbove = k >= 2 ? row - 2 * static_cast<size_t>(width) : nullptr;
        const auto overshoots = [&](int32_t x) { return row[x] < low || row[x] > high; };
        const auto dips = [&](int32_t x) { return envelopeRow[x] < envelopeFloor; };
        for (int32_t x = scan.start; x < scan.end;) {
            if (!overshoots(x) && !dips(x)) {
                ++x;
                continue;
            }
            int32_t e = x;
            bool spike = false, dip = false;
            for (; e < scan.end && (overshoots(e) || dips(e)); ++e) {
                spike = spike || overshoots(e);
                dip = dip || dips(e);
            }
            // A colour edge overshoots without a dip; the carrier's own start and end dip without
            // the carrier on both sides.
            if (!spike || !dip || x == scan.start || e == scan.end) {
                x = e;
                continue;
            }
            // The wings of a strong click can mark samples again just past the core.
            for (int32_t next = e; next < std::min(e + scan.widening, scan.end); ++next)
                if (overshoots(next) || dips(next)) e = next + 1;
            const int32_t a = std::max(x - scan.widening, 0);
            const int32_t b = std::min(e + scan.widening, width);
            repairRun(row, twoAbove, width, x, e, a, b);
            spans.push_back({2 * k + fieldOffset, a, b});
            x = b;
        }
    }
}

}  // namespace tsr::decoders::secam
