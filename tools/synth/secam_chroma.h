#pragma once
#include <complex>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "synth/low_pass_filter.h"
#include "synth/standard_timing.h"

namespace tsr::synth {

// SECAM chroma as ITU-R BT.470 describes it: the line-sequential colour differences
// D'R = -1.902 (R' - Y') and D'B = 1.505 (B' - Y'), low-passed, given the video pre-emphasis
// (1 + j f/85 kHz) / (1 + j f/255 kHz), limited, and frequency-modulated onto 4.40625 MHz (D'R,
// 280 kHz per unit) or 4.25 MHz (D'B, 230 kHz per unit); the modulated carrier passes the
// high-frequency "bell" (1 + j 16 F) / (1 + j 1.26 F), F = f/4.286 MHz - 4.286 MHz/f, whose rest
// amplitude is 23 % of black-to-white peak to peak. The carrier is on from 5.6 us after 0H (the
// unmodulated back porch identifies the line) to the end of the picture, its start phase 0, 0,
// 180 degrees on successive lines and inverted every field. Lines 7-15 and 320-328 carry the
// vertical identification "bottles": D'R lines swing up to +350 kHz, D'B lines down to -350 kHz.
class SecamChroma {
public:
    SecamChroma(const StandardTiming& timing, const SecamOptions& options, uint32_t seed);
    ~SecamChroma();
    SecamChroma(const SecamChroma&) = delete;
    SecamChroma& operator=(const SecamChroma&) = delete;

    // Places this field's clicks on its picture rows (field rows firstRow .. lastRow).
    void beginField(int64_t sequenceField, int firstRow, int lastRow);

    // Adds the chroma of one line (global line number counted from 0) to `row`. `colours` is the
    // picture over samples [spanStart, spanEnd) when the line shows picture, else empty.
    void addLine(int64_t globalLine, int fieldRow, int spanStart, int spanEnd, std::span<const Rgb> colours,
                 double* row);

    // True when the line carries D'R.
    bool carriesDr(int64_t globalLine) const;

private:
    void frequencyOf(int64_t globalLine, int spanStart, int spanEnd, std::span<const Rgb> colours);
    void filter(const std::vector<std::complex<double>>& response);

    const StandardTiming& timing_;
    SecamOptions options_;
    uint32_t seed_;
    LowPassFilter lowPass_;
    int width_;
    int size_;     // FFT length
    int padding_;  // window sample of line sample 0
    std::vector<double> raw_;        // the colour difference with the low-pass filter's margins
    std::vector<double> deviation_;  // D* over the window
    std::vector<std::complex<double>> preEmphasis_;
    std::vector<std::complex<double>> bell_;
    std::complex<double>* buffer_;
    void* forward_;
    void* backward_;
    std::vector<std::pair<int, int>> clicks_;  // field row, sample
};

}  // namespace tsr::synth
