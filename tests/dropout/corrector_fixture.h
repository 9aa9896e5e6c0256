#pragma once
#include <cstdint>
#include <vector>

#include "decode_fixtures.h"
#include "decoders/source_field.h"
#include "dropout/dropout_corrector.h"
#include "metadata/core.h"

namespace tsr::test {

// A narrow field with room for line 50 and its neighbours: burst ends at sample 10, active video
// at 60, usable field lines 4 .. 78.
inline metadata::VideoParameters correctorVideoParameters(metadata::VideoSystem system) {
    metadata::VideoParameters vp = smallVideoParameters(system);
    vp.fieldWidth = 64;
    vp.fieldHeight = 80;
    vp.colourBurstStart = 2;
    vp.colourBurstEnd = 10;
    vp.activeVideoStart = 14;
    vp.activeVideoEnd = 60;
    vp.firstActiveFrameLine = 5;
    vp.lastActiveFrameLine = 156;
    vp.black16bIre = 16384;
    vp.white16bIre = 53248;
    return vp;
}

// Every line of every field of every capture differs, and every line has some texture so that
// the luma filter matters.
inline uint16_t sampleValue(int32_t source, int32_t field, int32_t line, int32_t x) {
    return static_cast<uint16_t>(2000 + 600 * line + 150 * field + 40 * source + (x * 7919) % 97);
}

inline decoders::SourceField makeField(const metadata::VideoParameters& vp, bool isFirst,
                                       int32_t source = 0, double bPSNR = 30.0) {
    decoders::SourceField f;
    f.field.isFirstField = isFirst;
    f.field.vitsMetrics.inUse = true;
    f.field.vitsMetrics.bPSNR = bPSNR;
    f.data.resize(static_cast<size_t>(vp.fieldWidth) * vp.fieldHeight);
    for (int32_t line = 1; line <= vp.fieldHeight; ++line)
        for (int32_t x = 0; x < vp.fieldWidth; ++x)
            f.data[static_cast<size_t>(line - 1) * vp.fieldWidth + x] =
                sampleValue(source, isFirst ? 0 : 1, line, x);
    return f;
}

inline std::vector<uint16_t> lineSamples(const decoders::SourceField& f, int32_t width, int32_t line) {
    const auto begin = f.data.begin() + static_cast<ptrdiff_t>(line - 1) * width;
    return {begin, begin + width};
}

}  // namespace tsr::test
