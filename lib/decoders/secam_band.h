#pragma once
#include <complex>
#include <cstdint>
#include <vector>

#include "decoders/secam_fft.h"

namespace tsr::decoders::secam {

// Isolates the chroma band of one field row and demodulates it. The FFT window is the row
// with `padding` samples of its neighbours either side:
//
//   | padding | ........ row k (width samples) ........ | padding |   N = 2^m ≥ width + 512
//
// The band mask passes 3.5 .. 5.1 MHz around the carrier offset with raised-cosine skirts of
// 0.6 MHz; the complex mask also keeps only positive frequencies (analytic signal) and undoes
// the transmitter's bell pre-emphasis, centred on 4.286 MHz plus the offset.
class SecamBand {
public:
    SecamBand(int32_t width, int32_t height, double sampleRate);
    ~SecamBand();
    SecamBand(const SecamBand&) = delete;
    SecamBand& operator=(const SecamBand&) = delete;

    int32_t fftSize() const { return size_; }
    int32_t padding() const { return padding_; }
    double centre() const { return centre_; }
    // Samples either side of an impulse beyond which the envelope of the band filter's response
    // stays under kImpulseTail of its peak: how far a click spreads along the row.
    int32_t impulseReach() const { return impulseReach_; }

    // Rebuilds both masks for a measured carrier offset (Hz).
    void buildChromaMasks(double carrierOffset);

    // Row k of the field: z = the analytic chroma mixed down by the centre frequency, its phase
    // continuous over the field; c = the band-passed (real) chroma to remove from the luma.
    void filterRowAnalytic(const uint16_t* field, int32_t k, std::complex<double>* z, double* c);

private:
    int32_t measureImpulseReach();

    int32_t width_;
    int64_t fieldLength_;
    double sampleRate_;
    int32_t size_;
    int32_t padding_;
    double centre_ = 0.0;
    int32_t impulseReach_ = 0;
    RealRowFft real_;
    fftw_complex* analytic_;
    fftw_plan analyticPlan_;
    std::vector<double> bandMask_;                   // N/2 + 1 bins
    std::vector<std::complex<double>> chromaMask_;  // N/2 bins; the upper half is zero
    std::vector<std::complex<double>> mixer_;       // e^(-j 2 pi centre x / Fs) along a row
};

// Instantaneous frequency (Hz) of row k of the field's analytic plane `z` (width × height):
// the 9-tap central derivative of z, whose neighbours continue into the adjacent rows and are
// clamped to the field; 0 where |z|² < 1e-9. Also the row's envelope |z|.
void discriminateRow(const std::complex<double>* z, int32_t width, int32_t height, int32_t k, double sampleRate,
                     double centre, double* frequency, double* envelope);

// Smallest power of two at least width + 512, and the padding that centres the row in it.
int32_t fftSizeFor(int32_t width);

}  // namespace tsr::decoders::secam
