#pragma once
#include "synth/standard_timing.h"

namespace tsr::synth {

enum class Pulse { None, HSync, Equalising, Broad };

// Which part of a line carries picture: half lines sit at the edges of the vertical interval.
enum class PictureSpan { None, Full, FirstHalf, SecondHalf };

// The make-up of one line of the signal.
struct LineLayout {
    Pulse atStart;      // pulse beginning at 0H
    Pulse atHalf;       // pulse beginning half a line later
    PictureSpan picture;
    bool burst;
};

// `line` is the 1-based line of the frame (1..linesPerFrame); `fieldPhase` is the position of
// the field holding that line in the colour sequence (0-based), which decides PAL's burst
// blanking (the Bruch sequence starts every field with a +135 degree burst).
LineLayout lineLayout(const StandardTiming& timing, int line, int fieldPhase);

}  // namespace tsr::synth
