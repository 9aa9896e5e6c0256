#include "synth/standard_timing.h"

#include <array>

namespace tsr::synth {

Levels StandardTiming::levels() const {
    return {preset->levels10b.sync * 64.0, preset->levels10b.blanking * 64.0, preset->black10b * 64.0,
            preset->white10b * 64.0};
}

double StandardTiming::ireUnit() const { return (preset->white10b - preset->levels10b.blanking) * 64.0 / 100.0; }

const StandardTiming& timingFor(Standard standard) {
    using format::VideoStandard;
    // Indexed by Standard. Sync widths and rise times follow the broadcast standards; the TBC
    // windows are those capture tools write. NTSC's origin phase puts the samples on the I and Q
    // axes with the burst at 180 degrees and makes line 1 of phase ID 1 a line of inverted
    // chroma, as the comb filters expect.
    // SECAM shares PAL's lattice and timing; its chroma has an encoder of its own.
    static const std::array<StandardTiming, 4> kTimings{{
        {&format::getVideoStandard(VideoStandard::PAL), 709379, 2500, 0.0, 8, true, 4.7, 2.35, 27.3, 1.65, 0.42,
         150.0 / 700.0, {5.0e6, 5.8e6}, {1.3e6, 2.3e6}, {1.3e6, 2.3e6}, {98, 138, 185, 1107}},
        {&format::getVideoStandard(VideoStandard::NTSC), 455, 2, 237.0, 4, false, 4.7, 2.3, 27.1, 1.5, 0.24, 0.2,
         {4.2e6, 5.0e6}, {1.3e6, 2.3e6}, {0.4e6, 1.0e6}, {74, 110, 134, 894}},
        {&format::getVideoStandard(VideoStandard::PAL_M), 909, 4, 0.0, 8, true, 4.7, 2.3, 27.1, 1.5, 0.24, 0.2,
         {4.2e6, 5.0e6}, {1.3e6, 2.3e6}, {1.3e6, 2.3e6}, {74, 110, 134, 893}},
        {&format::getVideoStandard(VideoStandard::PAL), 709379, 2500, 0.0, 4, false, 4.7, 2.35, 27.3, 1.65, 0.42,
         150.0 / 700.0, {5.0e6, 5.8e6}, {1.3e6, 2.3e6}, {1.3e6, 2.3e6}, {98, 138, 185, 1107}},
    }};
    return kTimings[static_cast<size_t>(standard)];
}

double lineStartPhaseCycles(const StandardTiming& timing, int64_t globalLine) {
    const int64_t den = timing.cyclesPerLineDen;
    int64_t whole = (timing.cyclesPerLineNum % den) * (globalLine % den) % den;
    if (whole < 0) whole += den;
    double cycles = static_cast<double>(whole) / static_cast<double>(den) + timing.originPhaseDeg / 360.0;
    return cycles - static_cast<double>(static_cast<int64_t>(cycles));
}

double cyclesPerSample(const StandardTiming& timing) {
    return static_cast<double>(timing.cyclesPerLineNum) /
           (static_cast<double>(timing.cyclesPerLineDen) * timing.lineWidth());
}

}  // namespace tsr::synth
