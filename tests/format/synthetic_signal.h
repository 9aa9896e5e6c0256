#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace tsr::test {

// One stored composite row, described relative to the line's 0H: a sync tip with 4-sample
// linear edges centred on 0H and on its end, a carrier burst, a picture ramp, blanking elsewhere.
struct SyntheticLine {
    int32_t width = 1135;
    double zeroH = 9.5;  // where 0H falls in the row; the row wraps around
    int32_t syncTip16 = 4 * 64;
    int32_t blanking16 = 256 * 64;
    double syncLength = 83.0;
    double burstStart = 99.3;  // from 0H
    double burstLength = 40.0;
    double burstAmplitude = 3000.0;
    double cyclesPerSample = 0.25;  // carrier frequency / sample rate
    double pictureStart = 178.0;    // from 0H
    double pictureLength = 948.0;
    int32_t black16 = 256 * 64;
    int32_t white16 = 844 * 64;
};

// The NTSC row cut at blanking start, with a burst of the given amplitude.
inline SyntheticLine ntscSyntheticLine(double burstAmplitude = 3000.0) {
    SyntheticLine line;
    line.width = 910;
    line.zeroH = 16.366666666666674;
    line.syncTip16 = 16 * 64;
    line.blanking16 = 240 * 64;
    line.syncLength = 67.0;
    line.burstStart = 76.0;
    line.burstLength = 36.0;
    line.burstAmplitude = burstAmplitude;
    line.pictureStart = 126.0;
    line.pictureLength = 768.0;
    line.black16 = 282 * 64;
    line.white16 = 800 * 64;
    return line;
}

// `carrierOrigin` is the row's first sample index on a carrier running through all rows;
// `phase` is added to the carrier there.
inline void renderLine(const SyntheticLine& line, int64_t carrierOrigin, double phase, uint16_t* out) {
    const double depth = line.blanking16 - line.syncTip16;
    for (int32_t j = 0; j < line.width; ++j) {
        // Time since 0H, wrapped so that the last 8 samples before 0H are the front porch.
        double t = j - line.zeroH;
        if (t < -8.0) t += line.width;
        if (t >= line.width - 8.0) t -= line.width;
        double v = line.blanking16;
        const double fall = std::clamp((t + 2.0) / 4.0, 0.0, 1.0);
        const double rise = std::clamp((t - line.syncLength + 2.0) / 4.0, 0.0, 1.0);
        v -= depth * (fall - rise);
        if (t >= line.burstStart && t < line.burstStart + line.burstLength) {
            const double cycles = line.cyclesPerSample * static_cast<double>(carrierOrigin + j);
            v += line.burstAmplitude * std::cos(2.0 * std::numbers::pi * cycles + phase);
        }
        if (t >= line.pictureStart && t < line.pictureStart + line.pictureLength) {
            const double k = std::fmod(t - line.pictureStart, 100.0) / 100.0;
            v = line.black16 + (line.white16 - line.black16) * k;
        }
        out[j] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
    }
}

// Uniform noise of +-amplitude, reproducible from the seed.
inline void addNoise(std::vector<uint16_t>& samples, int32_t amplitude, uint32_t seed) {
    std::mt19937 generator(seed);
    for (uint16_t& s : samples) {
        const int32_t noise = static_cast<int32_t>(generator() % (2u * amplitude + 1)) - amplitude;
        s = static_cast<uint16_t>(std::clamp(s + noise, 0, 65535));
    }
}

}  // namespace tsr::test
