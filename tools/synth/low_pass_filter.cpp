#include "synth/low_pass_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tsr::synth {
namespace {

constexpr double kStopAttenuationDb = 50.0;

}  // namespace

LowPassFilter::LowPassFilter(Band band, double sampleRate) {
    // Kaiser's estimates for the window shape and length of a given stop-band attenuation.
    const double beta = 0.1102 * (kStopAttenuationDb - 8.7);
    const double transition = 2.0 * std::numbers::pi * (band.stopHz - band.passHz) / sampleRate;
    const int half = static_cast<int>(std::ceil((kStopAttenuationDb - 8.0) / (2.285 * transition) / 2.0));
    const double cutoff = (band.passHz + band.stopHz) / (2.0 * sampleRate);  // cycles per sample

    taps_.resize(half + 1);
    double sum = 0.0;
    for (int k = 0; k <= half; ++k) {
        const double x = 2.0 * std::numbers::pi * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(x) / x;
        const double r = static_cast<double>(k) / (half + 1);
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, beta);
        taps_[k] = 2.0 * cutoff * sinc * window;
        sum += k == 0 ? taps_[k] : 2.0 * taps_[k];
    }
    for (double& tap : taps_) tap /= sum;
}

void LowPassFilter::apply(const double* in, double* out, int count) const {
    // Tap by tap over blocks that stay in the first-level cache, so the inner loop vectorises.
    constexpr int kBlock = 1024;
    const int half = halfLength();
    for (int first = 0; first < count; first += kBlock) {
        const int last = std::min(count, first + kBlock);
        for (int i = first; i < last; ++i) out[i] = taps_[0] * in[i];
        for (int k = 1; k <= half; ++k) {
            const double tap = taps_[k];
            for (int i = first; i < last; ++i) out[i] += tap * (in[i - k] + in[i + k]);
        }
    }
}

}  // namespace tsr::synth
