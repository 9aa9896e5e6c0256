#pragma once
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdint>

namespace tsr::decoders::secam {

// A real row of N samples and its half spectrum (N/2 + 1 bins), with the two FFTW plans between
// them. Unnormalised: forward then backward multiplies by N.
class RealRowFft {
public:
    explicit RealRowFft(int32_t size);
    ~RealRowFft();
    RealRowFft(const RealRowFft&) = delete;
    RealRowFft& operator=(const RealRowFft&) = delete;

    int32_t size() const { return size_; }
    double* samples() { return samples_; }
    std::complex<double>* spectrum() { return reinterpret_cast<std::complex<double>*>(spectrum_); }
    void forward() { fftw_execute(forward_); }
    void backward() { fftw_execute(backward_); }

private:
    int32_t size_;
    double* samples_;
    fftw_complex* spectrum_;
    fftw_plan forward_;
    fftw_plan backward_;
};

// A plain complex product: the library's operator also handles infinities, which keeps the hot
// loops from vectorising.
inline std::complex<double> multiply(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The signed frequency of bin i of an N-point transform at sample rate fs.
inline double binFrequency(int32_t i, int32_t size, double fs) {
    return static_cast<double>(i > size / 2 ? i - size : i) * fs / size;
}

// Fills `row` (N samples) from the field's samples around row k: input n is field sample
// k·width + n − padding, the index clamped to the field, so the window runs into the neighbours.
template <typename T>
void padRow(const T* field, int64_t fieldLength, int32_t width, int32_t k, int32_t padding, int32_t size,
            double* row) {
    const int64_t origin = int64_t{k} * width - padding;
    // Samples before the field repeat its first, samples after it its last.
    const auto inside = [&](int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, size)); };
    const int32_t first = inside(-origin), end = inside(fieldLength - origin);
    std::fill(row, row + first, static_cast<double>(field[0]));
    for (int32_t n = first; n < end; ++n) row[n] = static_cast<double>(field[origin + n]);
    std::fill(row + std::max(first, end), row + size, static_cast<double>(field[fieldLength - 1]));
}

}  // namespace tsr::decoders::secam
