#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace tsr::decoders::filter {

// A centred FIR filter over a row: dst[i] = sum of taps[k] * src[i + k - (N - 1) / 2], where
// source positions outside 0 .. count - 1 contribute nothing. The taps must outlive it.
struct FIRFilter {
    // Longer filters are refused (std::invalid_argument).
    static constexpr int32_t kMaxTaps = 41;

    std::span<const double> taps;

    void apply(const double* src, double* dst, int32_t count) const;
};

// The same filtering of a float row for taps that mirror about the centre (an odd count): the two
// samples a weight applies to are added first, so each weight multiplies once, and the sums are
// floats (eight to a vector). The response is FIRFilter's with the taps rounded to floats.
class SymmetricFIRFilter {
public:
    // Taps that do not mirror, or more than FIRFilter::kMaxTaps, are refused (std::invalid_argument).
    explicit SymmetricFIRFilter(std::span<const double> taps);

    void apply(const float* src, double* dst, int32_t count) const;

private:
    // The centre tap (halved: it weighs a sample added to itself), then the taps outwards.
    std::array<float, FIRFilter::kMaxTaps / 2 + 1> halfTaps_{};
    int32_t halfWidth_ = 0;
};

// out[i] = sum over k = 0 .. tapCount - 1, in that order, of taps[k] * first[i + step * k], for
// i in [0, count): every source position it reads must exist.
void firAccumulate(const double* taps, int32_t tapCount, const double* first, int32_t step, double* out,
                   int32_t count);

// out[i] = sum over k = 0 .. halfWidth, in that order, of halfTaps[k] * (centre[i - k] + centre[i +
// k]), for i in [0, count): every source position it reads must exist.
void firSymmetricAccumulate(const float* halfTaps, int32_t halfWidth, const float* centre, double* out,
                            int32_t count);

// NTSC chroma low-pass of the demodulated I and Q.
inline constexpr std::array<double, 17> c_colorlp_b{
    0.002236562025869846, 0.009679572273064329, 0.006100849475810623, -0.02082153208645807,
    -0.04872917723725065, -0.01535300561979003, 0.1137084573789944,   0.2775133160099456,
    0.3533666167131518,   0.2775133160099456,   0.1137084573789944,   -0.01535300561979003,
    -0.04872917723725065, -0.02082153208645807, 0.006100849475810623, 0.009679572273064329,
    0.002236562025869846};

// NTSC chroma noise-reduction high-pass (first tap on the newest input), run through
// coredHighPassSubtract. Its taps sum to about 0.54, so flat chroma is attenuated too, by at
// most the coring threshold.
inline constexpr std::array<double, 17> c_nrc{
    -0.003148569668063267, -0.004941974513425442, -0.009929538598536455, -0.01787793973911701,
    -0.0278370231554374,   -0.03829928032339737,  -0.04750186865627083,  -0.05380281552534787,
    0.9469899799540406,    -0.05380281552534787,  -0.04750186865627083,  -0.03829928032339736,
    -0.0278370231554374,   -0.01787793973911701,  -0.009929538598536455, -0.004941974513425438,
    -0.003148569668063267};

}  // namespace tsr::decoders::filter
