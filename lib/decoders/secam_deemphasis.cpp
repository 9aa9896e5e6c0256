/*
 * Low-pass filters one row of deviations at a time in the frequency domain, using a response built
 * once and a transform buffer reused by each call, so calls on one object must not overlap.
 */
#include "decoders/secam_deemphasis.h"

#include <algorithm>

#include "decoders/secam_band.h"

namespace tsr::decoders::secam {

SecamDeemphasis::SecamDeemphasis(int32_t width, int32_t height, double sampleRate)
    : width_(width),
      fieldLength_(int64_t{width} * height),
      padding_((fftSizeFor(width) - width) / 2),
      fft_(fftSizeFor(width)),
      response_(static_cast<size_t>(fft_.size() / 2 + 1)) {
    const int32_t size = fft_.size();
    for (int32_t i = 0; i <= size / 2; ++i) {
        const double f = binFrequency(i, size, sampleRate);
        // Apart from the division by size, the gain is 1 at zero frequency and falls towards
        // 85/255, a third, at high ones.
        response_[i] = std::complex<double>(1.0, f / 255000.0) / std::complex<double>(1.0, f / 85000.0) /
                       static_cast<double>(size);
    }
}

void SecamDeemphasis::filterRow(const double* deviations, int32_t k, double* out) {
    padRow(deviations, fieldLength_, width_, k, padding_, fft_.size(), fft_.samples());
    fft_.forward();
    std::complex<double>* spectrum = fft_.spectrum();
    for (size_t i = 0; i < response_.size(); ++i) spectrum[i] = multiply(spectrum[i], response_[i]);
    fft_.backward();
    std::copy(fft_.samples() + padding_, fft_.samples() + padding_ + width_, out);
}

}  // namespace tsr::decoders::secam
