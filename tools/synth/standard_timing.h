#pragma once
#include <cstdint>

#include "format/video_standards.h"
#include "synth/synth.h"

namespace tsr::synth {

// 16-bit sample values of the reference levels.
struct Levels {
    double sync;
    double blanking;
    double black;
    double white;
};

// A low-pass band: flat to passHz, at least 50 dB down from stopHz.
struct Band {
    double passHz;
    double stopHz;
};

// The sidecar windows of a stored capture (burst end and active end exclusive).
struct Windows {
    int burstStart;
    int burstEnd;
    int activeStart;
    int activeEnd;
};

// What the encoder knows about one broadcast standard beyond its lattice preset. Rows hold one
// line each, with the line's 0H (half amplitude of the leading sync edge) at sample 0.
struct StandardTiming {
    const format::VideoStandardPreset* preset;
    // Subcarrier cycles per line as an exact fraction; PAL's 283.7516 is 709379 / 2500.
    int64_t cyclesPerLineNum;
    int64_t cyclesPerLineDen;
    double originPhaseDeg;  // U-axis carrier phase at sample 0 of line 1 of the field with phase ID 1
    int phaseIdPeriod;      // 4 fields for NTSC, 8 for the PAL family
    bool palFamily;         // V-switch and a burst at +-135 degrees
    double hsyncUs;
    double equalisingUs;
    double broadUs;
    double frontPorchUs;
    double edgeUs;          // raised-cosine edge of sync pulses and blanking (10-90% in 0.59 of it)
    double burstAmplitude;  // peak, as a fraction of white minus blanking
    Band luma;
    Band chromaWide;    // U and V, or I for NTSC
    Band chromaNarrow;  // V (equal to U) for the PAL family, Q for NTSC
    Windows tbcWindows;  // as the capture tools write them

    int lineWidth() const { return format::rowWidth(*preset); }
    int fieldHeight() const { return format::fieldRows(*preset); }
    int linesPerFrame() const { return preset->linesPerFrame; }
    double sampleRate() const { return preset->sampleRate; }
    double samplesPerUs() const { return preset->sampleRate / 1e6; }
    Levels levels() const;
    double ireUnit() const;  // one IRE (white minus blanking over 100) in sample units
};

const StandardTiming& timingFor(Standard standard);

// Subcarrier phase in cycles, in [0, 1), at sample 0 of a global line counted from line 1 of the
// field with phase ID 1; the carrier then advances cyclesPerSample() per sample along the row.
double lineStartPhaseCycles(const StandardTiming& timing, int64_t globalLine);
double cyclesPerSample(const StandardTiming& timing);

}  // namespace tsr::synth
