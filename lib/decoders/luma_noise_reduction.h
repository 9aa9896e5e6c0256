#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tsr::decoders::filter {

// 25-tap high-pass FIR of the luma noise reduction (first coefficient applies to the newest
// input); its group delay is 12 samples. Used for every video system.
inline constexpr std::array<double, 25> f_nrpal{
    0.0001141291975113614,  -0.001857019211291029, -0.004499636864042073, -0.005577680979937061,
    -0.0004423694440267179, 0.01309163063177155,   0.02861211356202848,   0.03029931283148555,
    0.001098965697652802,   -0.06398130386469833,  -0.1492080690537196,   -0.2223459379380252,
    0.7479077367478024,     -0.2223459379380252,   -0.1492080690537196,   -0.06398130386469833,
    0.001098965697652803,   0.03029931283148557,   0.02861211356202848,   0.01309163063177156,
    -0.0004423694440267185, -0.005577680979937061, -0.004499636864042074, -0.00185701921129103,
    0.0001141291975113614};

// Cored high-pass subtraction over samples [start, end) of one row: the FIR starts from zero
// history at start, its output is delayed by (taps − 1) / 2, limited to ±threshold and
// subtracted. The last delay samples keep their values, since the filter is not fed past end.
// scratch is reused between calls so that rows allocate nothing.
void coredHighPassSubtract(std::span<const double> taps, double* row, int32_t start, int32_t end, double threshold,
                           std::vector<double>& scratch);

}  // namespace tsr::decoders::filter
