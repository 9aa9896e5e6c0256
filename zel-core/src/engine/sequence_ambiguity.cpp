/*
 * Measures how far demodulated chroma differs between fields a fixed distance apart where the
 * picture stands still. Each pair is sampled on a sparse grid, squared differences are averaged in
 * bins of rows, and a high bin mean becomes the pair's amplitude. The median over the pairs with
 * still samples is the result.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/median.h"
#include "engine/sequence.h"

namespace zel {
namespace {

constexpr int32_t kRowsPerBin = 8;
constexpr int32_t kMinBinSamples = 8;

struct Bin {
    double sum = 0.0;
    int64_t count = 0;
};

// The composite demodulated by the field's own carrier over seven samples (a 1-2-3-4-3-2-1 window).
Complex demodulated(const FieldObs& f, int32_t y, int32_t x) {
    static constexpr float kWeights[7] = {1, 2, 3, 4, 3, 2, 1};
    const float* s = f.composite.row(y) + x;
    const Complex* c = f.carrier.row(y) + x;
    Complex z{};
    // The weights add up to 16. The window covers x to x + 6, so it is centred on x + 3 and needs
    // six samples to the right.
    for (int i = 0; i < 7; ++i) z += kWeights[i] * s[i] * std::conj(c[i]);
    return z / 16.0f;
}

// Returns the sum of the four samples; pairValue scales by 0.25 to compare means.
float meanOfFour(const FloatPlane& p, int32_t y, int32_t x) {
    const float* s = p.row(y) + x;
    return s[0] + s[1] + s[2] + s[3];
}

// A high percentile of the per-bin mean differences, as an amplitude; a pair without still
// samples has none (negative).
float pairValue(const FieldObs& a, const FieldObs& b, float changeLimit) {
    const int32_t h = std::min(a.composite.height(), b.composite.height());
    const int32_t w = std::min(a.composite.width(), b.composite.width());
    // A height of 240 gives 79 sampled rows, 2 to 236, in 10 bins.
    const int32_t rows = h >= 2 ? (h - 2) / 3 : 0;
    std::vector<Bin> bins((rows + kRowsPerBin - 1) / kRowsPerBin);
    for (int32_t k = 0; k < rows; ++k) {
        const int32_t y = 2 + 3 * k;
        Bin& bin = bins[k / kRowsPerBin];
        for (int32_t x = 4; x < w - 7; x += 4) {
            if (std::abs(meanOfFour(a.composite, y, x) - meanOfFour(b.composite, y, x)) * 0.25f > changeLimit) continue;
            const Complex d = demodulated(a, y, x) - demodulated(b, y, x);
            bin.sum += static_cast<double>(abs2(d)) * 0.25;
            ++bin.count;
        }
    }
    Bin total;
    std::vector<double> means;
    for (const Bin& bin : bins) {
        total.sum += bin.sum;
        total.count += bin.count;
        if (bin.count >= kMinBinSamples) means.push_back(bin.sum / static_cast<double>(bin.count));
    }
    if (total.count == 0) return -1.0f;
    // Too few samples in each bin: fall back to the mean over all of them.
    if (means.empty()) return static_cast<float>(std::sqrt(total.sum / static_cast<double>(total.count)));
    std::sort(means.begin(), means.end());
    const size_t m = means.size();
    // Ten bins pick index 9, the largest mean; forty pick index 38, the second largest.
    return static_cast<float>(std::sqrt(means[std::min(m - 1, static_cast<size_t>(0.95 * static_cast<double>(m)))]));
}

}  // namespace

float MeasurePairDifference(const std::vector<FieldObs>& observations, int32_t pairDistance, float changeLimit) {
    std::vector<float> values;
    const auto n = static_cast<int32_t>(observations.size());
    for (int32_t a = 0; a + pairDistance < n; ++a) {
        const float v = pairValue(observations[a], observations[a + pairDistance], changeLimit);
        if (v >= 0.0f) values.push_back(v);
    }
    return MedianOf(values);
}

}  // namespace zel
