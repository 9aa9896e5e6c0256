#pragma once
#include <cstddef>
#include <cstdint>

namespace tsr::decoders::palcolour::kernels {

// The threshold filter of Transform PAL over `bins` interleaved complex bins of a tile spectrum.
// A bin counts as kept by a threshold when its squared magnitude and its partner's (partner[i],
// its mirror image) are within that threshold of each other; it is kept in proportion to its two
// thresholds (both the same unless the spectrum repeats), given per value: both values of a bin
// hold the bin's. Spectra of 16-bit samples are finite, so a multiply selects. magnitudes
// (2 × bins values) is scratch.
void keepMirrored(const float* in, float* out, float* magnitudes, const int32_t* partner, const float* thresholdA,
                  const float* thresholdB, size_t bins);

}  // namespace tsr::decoders::palcolour::kernels
