/*
 * Correlates a window of samples on each field line with the subcarrier, giving one phasor per
 * line, and fits a carrier phase along the field from these. The fit starts from the first line
 * with a strong enough burst, extrapolates a fixed advance per line in both directions, and adds a
 * smoothed correction found by a weighted tridiagonal solve. The PAL path first settles which sign
 * the alternating burst swing has, then removes it before the same smoothing. Burst amplitude is
 * measured separately, by medians over short windows.
 */
#include "engine/lockin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/median.h"
#include "engine/subcarrier.h"

namespace zel {
namespace {

constexpr double kPi = std::numbers::pi;
// Pull between neighbouring lines, set against per-line weights between 0 and 2, so the correction
// bends slowly over many lines.
constexpr float kSmoothness = 25.0f;
// In radians: a line this close to the first smoothing keeps its full weight, and one 0.3 away
// keeps half.
constexpr float kRobustScale = 0.15f;

// Brings an angle into -pi to pi, so 3.5 becomes about -2.78 and whole turns do not count as
// error.
float wrapAngle(double a) { return static_cast<float>(std::atan2(std::sin(a), std::cos(a))); }

// Lines whose burst is above a fifth of the strongest; empty when there is no burst at all.
std::vector<bool> validLines(const std::vector<float>& magnitudes, bool& any) {
    const float largest = magnitudes.empty() ? 0.0f : *std::max_element(magnitudes.begin(), magnitudes.end());
    // With magnitudes 10, 1 and 3 the threshold is 2 and the second line fails. If all are zero,
    // the fallback of 1 lets none pass.
    const float threshold = largest > 0.0f ? 0.2f * largest : 1.0f;
    std::vector<bool> valid(magnitudes.size());
    any = false;
    for (size_t i = 0; i < magnitudes.size(); ++i) {
        valid[i] = magnitudes[i] > threshold;
        any = any || valid[i];
    }
    return valid;
}

// The smooth correction to a line model: two weighted smoothings of the wrapped residual, the
// second with outliers down-weighted.
std::vector<float> smoothResidual(const std::vector<float>& residual, const std::vector<float>& magnitudes,
                                  const std::vector<bool>& valid) {
    std::vector<float> validMagnitudes;
    for (size_t i = 0; i < magnitudes.size(); ++i)
        if (valid[i]) validMagnitudes.push_back(magnitudes[i]);
    // Both callers return early when no line is valid, so the median has at least one value to
    // work on.
    const float reference = UpperMedian(validMagnitudes) + 1e-9f;
    std::vector<float> w0(residual.size(), 0.0f);
    // Invalid lines stay at weight 0, so their residual is ignored and the smoothing fills them
    // from their neighbours. The cap stops one strong line from counting more than double.
    for (size_t i = 0; i < residual.size(); ++i)
        if (valid[i]) w0[i] = std::clamp(magnitudes[i] / reference, 0.0f, 2.0f);
    const std::vector<float> s1 = TridiagSmooth(residual, w0, kSmoothness);
    std::vector<float> w1(residual.size());
    for (size_t i = 0; i < residual.size(); ++i)
        w1[i] = kRobustScale * w0[i] / std::max(kRobustScale, std::abs(residual[i] - s1[i]));
    return TridiagSmooth(residual, w1, kSmoothness);
}

}  // namespace

void BurstLockin(const FloatPlane& field, const FieldGeometry& geometry, std::vector<Complex>& phasors,
                 std::vector<float>& magnitudes) {
    const int32_t lines = field.height();
    phasors.assign(lines, Complex{});
    magnitudes.assign(lines, 0.0f);
    const int32_t start = std::max(0, geometry.colourBurstStart);
    const int32_t end = std::min(field.width(), geometry.colourBurstEnd);
    if (start >= end) return;
    const double omega = SubcarrierStep(geometry);
    const int32_t n = end - start;
    std::vector<double> cosines(n);
    std::vector<double> sines(n);
    for (int32_t i = 0; i < n; ++i) {
        cosines[i] = std::cos(omega * (start + i));
        sines[i] = std::sin(omega * (start + i));
    }
    // The window's ends count half: the image at twice the subcarrier, which alternates sample by
    // sample, then cancels even under the burst's rising and falling envelope (whole weights bias
    // the phase by up to 0.8 degrees on a standard burst).
    std::vector<double> weights(n, 1.0);
    if (n >= 2) weights.front() = weights.back() = 0.5;
    double total = 0.0;
    for (double w : weights) total += w;
    for (int32_t line = 0; line < lines; ++line) {
        // The pointer is offset by start, while the tables above use start + i, so phases refer to
        // sample 0 of the line and not to the window.
        const float* s = field.row(line) + start;
        double mean = 0.0;
        for (int32_t i = 0; i < n; ++i) mean += s[i];
        mean /= n;
        double re = 0.0;
        double im = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            re += weights[i] * (s[i] - mean) * cosines[i];
            im -= weights[i] * (s[i] - mean) * sines[i];
        }
        // The total is n - 1 once the ends are halved. A burst A cos(omega x + p) filling the
        // window gives about (A / 2) e^(jp), so the magnitude is near half the amplitude.
        phasors[line] = Complex(static_cast<float>(re / total), static_cast<float>(im / total));
        magnitudes[line] = std::abs(phasors[line]);
    }
}

std::vector<float> BurstLockinPhase(const FloatPlane& field, const FieldGeometry& geometry) {
    std::vector<Complex> z;
    std::vector<float> magnitudes;
    BurstLockin(field, geometry, z, magnitudes);
    const size_t lines = z.size();
    bool any = false;
    const std::vector<bool> valid = validLines(magnitudes, any);
    if (!any) return std::vector<float>(lines, 0.0f);

    const size_t first = static_cast<size_t>(std::find(valid.begin(), valid.end(), true) - valid.begin());
    const double step = LineAdvance(geometry);
    const double origin = std::arg(z[first]) - kPi / 2.0;
    std::vector<double> model(lines);
    std::vector<float> residual(lines);
    for (size_t k = 0; k < lines; ++k) {
        // Both indices are converted before subtracting, since lines ahead of the first valid one
        // need a negative offset and size_t would wrap.
        model[k] = origin + step * (static_cast<double>(k) - static_cast<double>(first));
        residual[k] = wrapAngle(std::arg(z[k]) - kPi / 2.0 - model[k]);
    }
    const std::vector<float> smooth = smoothResidual(residual, magnitudes, valid);
    std::vector<float> phase(lines);
    // The sum is not wrapped again, so the phase runs on along the field beyond one turn.
    for (size_t k = 0; k < lines; ++k) phase[k] = static_cast<float>(model[k] + smooth[k]);
    return phase;
}

PalBurstLockin BurstLockinPhasePal(const FloatPlane& field, const FieldGeometry& geometry) {
    std::vector<Complex> z;
    std::vector<float> magnitudes;
    BurstLockin(field, geometry, z, magnitudes);
    const size_t lines = z.size();
    PalBurstLockin result{std::vector<float>(lines, 0.0f), std::vector<int8_t>(lines, 1)};
    const double step = LineAdvance(geometry);
    bool any = false;
    const std::vector<bool> valid = validLines(magnitudes, any);
    if (!any) {
        for (size_t i = 0; i < lines; ++i) {
            // With no burst to lock to, the phase still advances by the nominal step from 0 and
            // the switch alternates, starting at +1.
            result.phase[i] = static_cast<float>(static_cast<double>(i) * step);
            result.vSwitch[i] = i % 2 == 0 ? 1 : -1;
        }
        return result;
    }

    const size_t first = static_cast<size_t>(std::find(valid.begin(), valid.end(), true) - valid.begin());
    // Two hypotheses for the swing of the first valid line; a tie keeps +1.
    double bestScore = -1e30;
    double bestOrigin = 0.0;
    int bestSign = 1;
    for (const int s : {1, -1}) {
        // Undoes the swing assumed for this line: a burst at 135 degrees gives an origin of 90
        // degrees for +1 and 0 for -1.
        const double origin = std::arg(z[first]) - kPi / 2.0 + s * kPi / 4.0;
        double score = 0.0;
        for (size_t t = 0; t < lines; ++t) {
            if (!valid[t]) continue;
            const double offset = static_cast<double>(t) - static_cast<double>(first);
            const int f = (t - first) % 2 == 0 ? s : -s;
            const double theta = origin + offset * step;
            // Lines an even distance from the first fit both hypotheses equally. At odd distances
            // the two predictions are 180 degrees apart, so those lines decide, each weighted by
            // its burst strength.
            score += magnitudes[t] * std::cos(std::arg(z[t]) - (theta + kPi / 2.0 - f * kPi / 4.0));
        }
        if (score > bestScore) {
            bestScore = score;
            bestOrigin = origin;
            bestSign = s;
        }
    }

    std::vector<double> model(lines);
    std::vector<float> residual(lines);
    for (size_t t = 0; t < lines; ++t) {
        const double offset = static_cast<double>(t) - static_cast<double>(first);
        // The remainder is -1 for odd distances before the first valid line, hence the comparison
        // with 0 and not with 1.
        const int64_t parity = (static_cast<int64_t>(t) - static_cast<int64_t>(first)) % 2;
        const int f = parity == 0 ? bestSign : -bestSign;
        result.vSwitch[t] = f > 0 ? 1 : -1;
        model[t] = bestOrigin + offset * step;
        residual[t] = wrapAngle(std::arg(z[t]) - kPi / 2.0 + result.vSwitch[t] * kPi / 4.0 - model[t]);
    }
    const std::vector<float> smooth = smoothResidual(residual, magnitudes, valid);
    for (size_t t = 0; t < lines; ++t) result.phase[t] = static_cast<float>(model[t] + smooth[t]);
    return result;
}

float BurstAmplitudeIre(const FloatPlane& field, const FieldGeometry& geometry) {
    const float nominal = NominalBurstIre(geometry.system);
    const int32_t start = std::max(0, geometry.colourBurstStart);
    const int32_t end = std::min(field.width(), geometry.colourBurstEnd);
    // At least four samples are needed for one window below, which also keeps the median of cycles
    // from being taken over nothing.
    if (end - start <= 3) return nominal;
    const double omega = SubcarrierStep(geometry);
    std::vector<Complex> carrier(end - start);
    for (int32_t x = start; x < end; ++x)
        carrier[x - start] = Complex(static_cast<float>(std::cos(omega * x)), static_cast<float>(-std::sin(omega * x)));
    std::vector<float> lineValues;
    std::vector<float> cycles;
    for (int32_t line = 0; line < field.height(); ++line) {
        const float* s = field.row(line);
        cycles.clear();
        for (int32_t x = start; x + 4 <= end; ++x) {
            Complex sum{};
            for (int32_t k = 0; k < 4; ++k) sum += s[x + k] * carrier[x + k - start];
            // At four samples per subcarrier cycle a constant level cancels in the sum, and a
            // burst of amplitude 20 sums to magnitude 40, which halves to 20.
            cycles.push_back(std::abs(sum) / 2.0f);
        }
        lineValues.push_back(UpperMedian(cycles));
    }
    if (lineValues.empty()) return nominal;
    const float overall = UpperMedian(lineValues);
    std::vector<float> kept;
    // Drops lines without a burst: values 20, 20 and 1 have median 20, so the 1 falls below the
    // limit of 5. If the median is 0, zero lines fail too.
    for (float v : lineValues)
        if (v > 0.25f * overall) kept.push_back(v);
    return kept.empty() ? nominal : UpperMedian(kept);
}

std::vector<float> TridiagSmooth(const std::vector<float>& r, const std::vector<float>& w, float lambda) {
    const size_t n = r.size();
    if (n == 0) return {};
    // A single line has no neighbour to be smoothed against, so it keeps its own value if it has
    // weight.
    if (n == 1) return {w[0] > 0.0f ? r[0] : 0.0f};
    // Without any weight the system is singular: nothing was measured, so nothing is corrected.
    if (std::none_of(w.begin(), w.end(), [](float v) { return v > 0.0f; })) return std::vector<float>(n, 0.0f);
    const double l = lambda;
    std::vector<double> c(n);
    std::vector<double> d(n);
    // End lines have one neighbour and inner lines two, hence lambda once or twice. Weights must
    // not be negative, or a pivot could reach zero.
    auto diagonal = [&](size_t i) { return w[i] + ((i == 0 || i == n - 1) ? l : 2.0 * l); };
    c[0] = -l / diagonal(0);
    d[0] = static_cast<double>(w[0]) * r[0] / diagonal(0);
    for (size_t i = 1; i < n; ++i) {
        // Forward elimination: each c lies between -1 and 0, so one positive weight anywhere is
        // enough to keep the last denominator above zero.
        const double den = diagonal(i) + l * c[i - 1];
        c[i] = -l / den;
        d[i] = (static_cast<double>(w[i]) * r[i] + l * d[i - 1]) / den;
    }
    std::vector<float> s(n);
    double next = d[n - 1];
    s[n - 1] = static_cast<float>(next);
    for (size_t i = n - 1; i-- > 0;) {
        // Back substitution carries the double value, not the rounded output. With r = {1, 0} and
        // w = {1, 0} the result is {1, 1}: the unweighted line follows its neighbour.
        next = d[i] - c[i] * next;
        s[i] = static_cast<float>(next);
    }
    return s;
}

}  // namespace zel
