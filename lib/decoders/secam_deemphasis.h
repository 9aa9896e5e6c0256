#pragma once
#include <complex>
#include <cstdint>
#include <vector>

#include "decoders/secam_fft.h"

namespace tsr::decoders::secam {

// Undoes the transmitter's low-frequency video pre-emphasis of the colour differences:
// D(f) = (1 + j f/255 kHz) / (1 + j f/85 kHz), over the row padded from its neighbours as the
// band filter pads it.
class SecamDeemphasis {
public:
    SecamDeemphasis(int32_t width, int32_t height, double sampleRate);

    // Row k of the field's deviation plane (width × height) into `out` (width values).
    void filterRow(const double* deviations, int32_t k, double* out);

private:
    int32_t width_;
    int64_t fieldLength_;
    int32_t padding_;
    RealRowFft fft_;
    std::vector<std::complex<double>> response_;  // N/2 + 1 bins, with the inverse's 1/N
};

}  // namespace tsr::decoders::secam
