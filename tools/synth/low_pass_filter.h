#pragma once
#include <vector>

#include "synth/standard_timing.h"

namespace tsr::synth {

// A linear-phase FIR low-pass filter (Kaiser-windowed sinc, unity gain at DC) for one band.
class LowPassFilter {
public:
    LowPassFilter(Band band, double sampleRate);

    int halfLength() const { return static_cast<int>(taps_.size()) - 1; }
    // out[i] = sum over k of tap(k) * in[i + k] for k in -halfLength..halfLength and i in
    // 0..count-1, so `in` must be readable from -halfLength to count + halfLength - 1.
    void apply(const double* in, double* out, int count) const;

private:
    std::vector<double> taps_;  // taps_[k] weighs the samples k before and k after the centre
};

}  // namespace tsr::synth
