#include "decoders/transform_pal_kernels.h"

#include <cstring>

#include "base/simd.h"

namespace tsr::decoders::palcolour::kernels {
namespace {

// Eight floats, four bins, as one value: the filter works on both values of a bin alike, so the
// real and imaginary parts need no separating, and a partner's magnitude is one 64-bit load.
using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int32_t __attribute__((vector_size(32)));
constexpr size_t LANES = 8;

}  // namespace

TSR_ROW_KERNEL
void keepMirrored(const float* __restrict in, float* __restrict out, float* __restrict magnitudes,
                  const int32_t* __restrict partner, const float* __restrict thresholdA,
                  const float* __restrict thresholdB, size_t bins) {
    const size_t values = 2 * bins;
    const size_t whole = values / LANES * LANES;
    // Each value plus its neighbour in the bin: re² + im² in both (addition commutes exactly).
    for (size_t j = 0; j < whole; j += LANES) {
        Float8 v;
        std::memcpy(&v, in + j, sizeof v);
        const Float8 squares = v * v;
        const Float8 sums = squares + __builtin_shufflevector(squares, squares, 1, 0, 3, 2, 5, 4, 7, 6);
        std::memcpy(magnitudes + j, &sums, sizeof sums);
    }
    for (size_t j = whole; j < values; j += 2) {
        magnitudes[j] = magnitudes[j + 1] = in[j] * in[j] + in[j + 1] * in[j + 1];
    }

    const Float8 half = Float8{} + 0.5f;
    const Float8 none = Float8{};
    for (size_t j = 0; j < whole; j += LANES) {
        Float8 a, b, v, tA, tB;
        std::memcpy(&a, magnitudes + j, sizeof a);
        uint64_t partners[LANES / 2];
        for (size_t k = 0; k < LANES / 2; ++k) {
            std::memcpy(&partners[k], magnitudes + 2 * static_cast<size_t>(partner[j / 2 + k]), sizeof partners[k]);
        }
        std::memcpy(&b, partners, sizeof b);
        std::memcpy(&tA, thresholdA + j, sizeof tA);
        std::memcpy(&tB, thresholdB + j, sizeof tB);
        std::memcpy(&v, in + j, sizeof v);
        const Mask8 keepA = (b >= tA * a) & (a >= tA * b);
        const Mask8 keepB = (b >= tB * a) & (a >= tB * b);
        const Float8 kept = v * ((keepA ? half : none) + (keepB ? half : none));
        std::memcpy(out + j, &kept, sizeof kept);
    }
    for (size_t j = whole; j < values; ++j) {
        const float a = magnitudes[j];
        const float b = magnitudes[2 * static_cast<size_t>(partner[j / 2])];
        const bool keepA = (b >= thresholdA[j] * a) & (a >= thresholdA[j] * b);
        const bool keepB = (b >= thresholdB[j] * a) & (a >= thresholdB[j] * b);
        out[j] = in[j] * ((keepA ? 0.5f : 0.0f) + (keepB ? 0.5f : 0.0f));
    }
}

}  // namespace tsr::decoders::palcolour::kernels
