#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <vector>

#include "format/video_standards.h"
#include "synth/synth.h"

// Measurements on generated fields, written from the broadcast definitions rather than from the
// encoder's code.
namespace tsr::test::synth {

using tsr::synth::Capture;

inline constexpr double kPi = std::numbers::pi;

inline double wrapDegrees(double d) { return d - 360.0 * std::floor((d + 180.0) / 360.0); }

struct Geometry {
    int width;
    int height;
};

inline Geometry geometry(const Capture& capture) {
    const auto& params = capture.metadata.getVideoParameters();
    return {params.fieldWidth, params.fieldHeight};
}

// Row `row` (0-based) of field `field` (0-based) of a sample vector.
inline std::span<const uint16_t> row(const Capture& capture, const std::vector<uint16_t>& samples, int field,
                                     int row) {
    const Geometry g = geometry(capture);
    return {samples.data() + (static_cast<size_t>(field) * g.height + row) * g.width, static_cast<size_t>(g.width)};
}

// A whole file as values of T in the machine's byte order.
template <typename T>
std::vector<T> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

inline const tsr::format::VideoStandardPreset& presetOf(tsr::synth::Standard standard) {
    using tsr::format::VideoStandard;
    switch (standard) {
        case tsr::synth::Standard::Pal:
        case tsr::synth::Standard::Secam: return tsr::format::getVideoStandard(VideoStandard::PAL);
        case tsr::synth::Standard::Ntsc: return tsr::format::getVideoStandard(VideoStandard::NTSC);
        case tsr::synth::Standard::PalM: break;
    }
    return tsr::format::getVideoStandard(VideoStandard::PAL_M);
}

// A fraction of the way from sync tip to blanking; 0H is measured half way.
inline double syncLevel(const Capture& capture, double fraction) {
    const auto& levels = presetOf(capture.options.standard).levels10b;
    return 64.0 * (levels.sync + fraction * (levels.blanking - levels.sync));
}


inline double mean(std::span<const uint16_t> row, int first, int last) {
    double sum = 0.0;
    for (int h = first; h < last; ++h) sum += row[h];
    return sum / (last - first);
}

// Amplitude and phase (degrees) of the carrier component of samples [first, last) against
// e^(j 2 pi cyclesPerSample h): a carrier A cos(2 pi c h + phi) gives (A, phi).
inline std::complex<double> carrier(std::span<const uint16_t> row, int first, int last, double cyclesPerSample) {
    const double dc = mean(row, first, last);
    std::complex<double> z;
    for (int h = first; h < last; ++h) z += (row[h] - dc) * std::polar(1.0, -2.0 * kPi * cyclesPerSample * h);
    return z * (2.0 / (last - first));
}

inline double phaseDegrees(std::complex<double> z) { return std::arg(z) * 180.0 / kPi; }

// Where the signal falls through `level` between the end of the previous row and the start of
// this one (the rows are consecutive lines), in samples from this row's start.
inline double fallingCrossing(std::span<const uint16_t> previous, std::span<const uint16_t> current, double level) {
    std::vector<double> s(previous.end() - 8, previous.end());
    s.insert(s.end(), current.begin(), current.begin() + 8);
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] > level && s[i] <= level) return static_cast<double>(i) - 9.0 + (s[i - 1] - level) / (s[i - 1] - s[i]);
    return NAN;
}

// Sync pulses of a row: runs reaching below `deep`, with start and width measured where they
// cross `level`, in samples.
struct Pulse {
    double start;
    double width;
};

inline std::vector<Pulse> pulses(std::span<const uint16_t> row, double level, double deep) {
    std::vector<Pulse> out;
    const auto crossing = [&](size_t i) {  // between samples i - 1 and i
        return static_cast<double>(i) - 1.0 + (row[i - 1] - level) / (static_cast<double>(row[i - 1]) - row[i]);
    };
    size_t i = 0;
    while (i < row.size()) {
        if (row[i] >= deep) {
            ++i;
            continue;
        }
        size_t first = i, last = i;
        while (first > 0 && row[first - 1] <= level) --first;
        while (last + 1 < row.size() && row[last + 1] <= level) ++last;
        const double start = first == 0 ? 0.0 : crossing(first);
        const double end = last + 1 == row.size() ? static_cast<double>(row.size()) : crossing(last + 1);
        out.push_back({start, end - start});
        i = last + 1;
    }
    return out;
}

inline std::vector<Pulse> syncPulses(const Capture& capture, std::span<const uint16_t> row) {
    return pulses(row, syncLevel(capture, 0.5), syncLevel(capture, 0.25));
}

}  // namespace tsr::test::synth
