#pragma once
#include <cstdint>
#include <span>

namespace tsr::format {

// Measurements over the colour-burst window (burstStart .. min(burstEnd, rowWidth) - 1) of rows of
// canonical samples. `samples` holds the rows back to back; rows beyond its end are not used.

// Frequency of the back-porch chroma of a 625-line capture: a PAL burst gives a steady reference
// near 4.43 MHz, SECAM's line-alternating FM carriers a large line-to-line alternation.
struct PorchSignature {
    double meanFrequencyHz = 0.0;
    double alternationHz = 0.0;
    bool valid = false;
};

PorchSignature measure625ChromaPorchSignature(std::span<const uint16_t> samples, int32_t rowCount,
                                              int32_t rowWidth, int32_t burstStart, int32_t burstEnd,
                                              double sampleRate, int32_t blanking16, int32_t white16);

// The burst phase of an NTSC field on the 4fsc lattice, as one bit agreed on by at least three
// quarters of the lines with a clear burst. `firstLineIndex` is the 0-based field line of the
// first row given; its parity enters the vote because the burst inverts every line.
struct BurstPolarity {
    int32_t polarity = 0;
    bool measurable = false;
    double threshold = 0.0;  // burst amplitude a line needs to vote
};

BurstPolarity measureNtscFieldBurstPolarity(std::span<const uint16_t> samples, int32_t firstLineIndex,
                                            int32_t lineCount, int32_t rowWidth, int32_t burstStart,
                                            int32_t burstEnd, int32_t blanking16, int32_t white16);

// How far each line's NTSC burst sits from the phase a burst-locked 4fsc capture gives it (samples
// on the I and Q axes), folded to within +-90 degrees so that the burst's inversion from line to
// line drops out. Sums of the doubled deviation as unit vectors, over every line with a clear burst.
struct BurstPhaseSums {
    double cosine = 0.0;
    double sine = 0.0;
    int64_t lines = 0;
};

void addNtscBurstPhases(std::span<const uint16_t> samples, int32_t lineCount, int32_t rowWidth, int32_t burstStart,
                        int32_t burstEnd, int32_t blanking16, int32_t white16, BurstPhaseSums& sums);

// Circular mean and standard deviation of the deviations summed, in degrees (0 and 0 for no line).
struct BurstPhaseError {
    double meanDegrees = 0.0;
    double spreadDegrees = 0.0;
};

BurstPhaseError burstPhaseError(const BurstPhaseSums& sums);

}  // namespace tsr::format
