// Transform PAL's vectorised threshold filter against the plain bin-by-bin form of the same
// arithmetic: they must agree exactly, for every number of bins modulo the vector width.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoders/transform_pal_kernels.h"

namespace {

// Thresholds per bin; the kernel takes them per value.
std::vector<float> plainKeepMirrored(const std::vector<float>& in, const std::vector<int32_t>& partner,
                                     const std::vector<float>& thresholdA, const std::vector<float>& thresholdB) {
    const size_t bins = partner.size();
    std::vector<float> magnitudes(bins);
    // Squared magnitudes, so the thresholds are compared on squared values. They are all computed
    // first because a partner may lie later in the list.
    for (size_t i = 0; i < bins; ++i) magnitudes[i] = in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1];
    std::vector<float> out(2 * bins);
    for (size_t i = 0; i < bins; ++i) {
        const float a = magnitudes[i];
        const float b = magnitudes[partner[i]];
        // Both directions are tested, so neither bin may be much stronger than the other. With a =
        // 100, b = 30, a threshold of 0.2 passes (30 >= 20) and one of 0.5 fails (30 < 50).
        const bool keepA = b >= thresholdA[i] * a && a >= thresholdA[i] * b;
        const bool keepB = b >= thresholdB[i] * a && a >= thresholdB[i] * b;
        // Each threshold passed contributes half, giving a gain of 0, 0.5 or 1; all three are
        // exact in float, so the gain itself adds no rounding.
        const float keep = (keepA ? 0.5f : 0.0f) + (keepB ? 0.5f : 0.0f);
        out[2 * i] = in[2 * i] * keep;
        out[2 * i + 1] = in[2 * i + 1] * keep;
    }
    return out;
}

// Repeats each threshold for the real and imaginary part: {1, 2} becomes {1, 1, 2, 2}.
std::vector<float> perValue(const std::vector<float>& perBin) {
    std::vector<float> values;
    for (float v : perBin) values.insert(values.end(), {v, v});
    return values;
}

TEST(TransformPalKernels, KeepMirroredFollowsThePlainForm) {
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> threshold(0.0f, 1.0f);
    // Sizes below, at and just above small powers of two exercise leftover bins after whole
    // vectors; the larger ones run long stretches.
    for (size_t bins : {1u, 3u, 4u, 5u, 7u, 9u, 80u, 333u, 640u}) {
        SCOPED_TRACE(bins);
        std::vector<float> in(2 * bins);
        for (float& v : in) v = value(random);
        // Some bins equal to their partner, and so within any threshold; one its own partner.
        std::vector<int32_t> partner(bins);
        // The distribution includes both bounds, so the upper one is the last valid bin index.
        std::uniform_int_distribution<int32_t> any(0, static_cast<int32_t>(bins) - 1);
        for (size_t i = 0; i < bins; ++i) {
            partner[i] = any(random);
            if (i % 5 == 1) {
                in[2 * i] = in[2 * static_cast<size_t>(partner[i])];
                in[2 * i + 1] = in[2 * static_cast<size_t>(partner[i]) + 1];
            }
        }
        // Set after the loop so that the random choice cannot replace it. Bin 0 then compares
        // equal with itself and passes in full, as no threshold exceeds 1.
        partner[0] = 0;
        std::vector<float> thresholdA(bins), thresholdB(bins);
        for (size_t i = 0; i < bins; ++i) {
            thresholdA[i] = threshold(random);
            // Equal thresholds on every third bin allow only a gain of 0 or 1 there; the others
            // can also reach 0.5.
            thresholdB[i] = i % 3 == 0 ? thresholdA[i] : threshold(random);
        }
        std::vector<float> magnitudes(2 * bins), out(2 * bins);
        const std::vector<float> a = perValue(thresholdA), b = perValue(thresholdB);
        tsr::decoders::palcolour::kernels::keepMirrored(in.data(), out.data(), magnitudes.data(), partner.data(),
                                                        a.data(), b.data(), bins);
        const std::vector<float> expected = plainKeepMirrored(in, partner, thresholdA, thresholdB);
        // Compares without tolerance, so the two forms must round alike in every step. The index j
        // counts values: j / 2 is the bin, and an odd j its imaginary part.
        for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], expected[j]) << "value " << j;
    }
}

}  // namespace
