#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <tuple>

#include "decoders/zel_input.h"
#include "engine/config.h"
#include "engine/plane.h"
#include "synth/standard_timing.h"
#include "synth/synth.h"

namespace tsr::test {

// Generator captures are slow to make: each is made once per test program.
inline const synth::Capture& zelCapture(synth::Standard standard, synth::Pattern pattern, double noiseIre = 0.0,
                                        bool yc = false, int frames = 2) {
    static std::map<std::tuple<int, int, double, bool, int>, synth::Capture> captures;
    const auto key = std::make_tuple(static_cast<int>(standard), static_cast<int>(pattern), noiseIre, yc, frames);
    auto it = captures.find(key);
    if (it == captures.end()) {
        synth::Options options;
        options.standard = standard;
        options.pattern = pattern;
        options.frames = frames;
        options.noiseIre = noiseIre;
        options.yc = yc;
        options.flatColour = {0.7f, 0.3f, 0.2f};
        it = captures.emplace(key, synth::generate(options)).first;
    }
    return it->second;
}

inline ::zel::FieldGeometry zelGeometry(const synth::Capture& capture) {
    const metadata::VideoParameters& p = capture.metadata.getVideoParameters();
    return decoders::zel::fieldGeometry(p, *decoders::zel::engineSystem(p.system));
}

// Field `index` (0-based) of a capture in IRE; the chroma signal of a Y/C capture when `chroma`.
inline ::zel::FloatPlane zelField(const synth::Capture& capture, int index, bool chroma = false) {
    const metadata::VideoParameters& p = capture.metadata.getVideoParameters();
    const size_t length = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    const std::vector<uint16_t>& source = chroma ? capture.chroma : capture.samples;
    std::vector<uint16_t> samples(source.begin() + index * length, source.begin() + (index + 1) * length);
    ::zel::FloatPlane field = decoders::zel::fieldToIre(samples, p);
    if (chroma) {
        const float offset = (32768.0f - p.blanking16bIre) / decoders::zel::ireScale(p);
        for (size_t i = 0; i < field.size(); ++i) field.data()[i] -= offset;
    }
    return field;
}

// The generator's carrier phase (radians) at sample 0 of row `row` of field `index`, for a
// capture starting at phase ID 1.
inline double truthPhase(synth::Standard standard, int index, int row) {
    const synth::StandardTiming& timing = synth::timingFor(standard);
    const int64_t globalLine =
        static_cast<int64_t>(index / 2) * timing.linesPerFrame() + (index % 2 ? timing.fieldHeight() : 0) + row;
    return 2.0 * std::numbers::pi * synth::lineStartPhaseCycles(timing, globalLine);
}

inline double wrappedDegrees(double radians) {
    return std::atan2(std::sin(radians), std::cos(radians)) * 180.0 / std::numbers::pi;
}

}  // namespace tsr::test
