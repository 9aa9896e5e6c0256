// The AVX2/FMA row kernels against the plain versions, on random rows of odd widths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "colour_kernels.h"
#include "transfer_curves.h"

namespace {

using colourkernels::Affine;
using transfer::Kind;
using transfer::TransferOp;

// An AVX2 register holds 8 floats, so these cover rows shorter than one register, one exactly
// full, and full ones with a remainder: 31 is 3 * 8 + 7 and 1001 is 125 * 8 + 1.
constexpr int kWidths[] = {1, 7, 8, 9, 31, 1001};

std::vector<float> randomRow(int width, float lo, float hi, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    std::vector<float> row(width);
    for (float& v : row) v = value(random);
    return row;
}

// Skipping in SetUp keeps the test body from running, which matters because an AVX2 instruction on
// a processor without it ends the process.
class Avx2Kernels : public ::testing::Test {
protected:
    void SetUp() override {
        if (!colourkernels::hasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA on this processor";
    }
};

// Out of place on one side and in place on the other.
TEST_F(Avx2Kernels, AffineRowsGiveTheSameBits) {
    const Affine affine{{{0.299f, 0.587f, 0.114f}, {-0.1687f, -0.3313f, 0.5f}, {0.5f, -0.4187f, -0.0813f}},
                        {0.0625f, 0.5f, -0.5f}};
    for (int width : kWidths) {
        std::vector<float> source[3], scalar[3], vector[3];
        // Both versions start from the same samples; the seed differs by plane, so mixing up
        // planes changes the result.
        for (int p = 0; p < 3; ++p) source[p] = vector[p] = randomRow(width, -0.5f, 1.5f, 11 + p);
        for (int p = 0; p < 3; ++p) scalar[p].resize(width);
        const float* const src[3] = {source[0].data(), source[1].data(), source[2].data()};
        float* const outOfPlace[3] = {scalar[0].data(), scalar[1].data(), scalar[2].data()};
        float* const inPlace[3] = {vector[0].data(), vector[1].data(), vector[2].data()};
        colourkernels::affineRowsScalar(affine, src, outOfPlace, width);
        // Output overwrites input here, so the kernel has to load a position from all three planes
        // before it stores any of them.
        colourkernels::affineRowsAvx2(affine, inPlace, inPlace, width);
        // Exact equality demands the same rounding steps in both versions; a fused multiply-add in
        // just one of them would break it.
        for (int p = 0; p < 3; ++p) EXPECT_EQ(scalar[p], vector[p]) << "width " << width << " plane " << p;
    }
}

TEST_F(Avx2Kernels, ScaleRowGivesTheSameBits) {
    for (int width : kWidths) {
        const std::vector<float> src = randomRow(width, -0.5f, 0.5f, 5);
        std::vector<float> scalar(width), vector(width);
        colourkernels::scaleRowScalar(src.data(), scalar.data(), 1.7f, width);
        colourkernels::scaleRowAvx2(src.data(), vector.data(), 1.7f, width);
        EXPECT_EQ(scalar, vector) << "width " << width;
    }
}

struct VectorCase {
    TransferOp op;
    float lo, hi;
    double tolerance;  // relative to max(1e-3, |scalar|)
};

TEST_F(Avx2Kernels, VectorPowerAgreesWithTheScalarCurves) {
    // The negative power starts at 1e-4 because it grows without bound towards zero. Other ranges
    // dip below zero and go above one to reach past the ends of the curves.
    const VectorCase cases[] = {
        {{Kind::Power, 2.2f}, -0.2f, 1.2f, 2e-6},
        {{Kind::Power, 2.8f}, 0.0f, 1.0f, 2e-6},
        {{Kind::Power, -1.0f / 6.0f}, 1e-4f, 2.0f, 2e-6},
        {{Kind::St170Inverse}, -0.2f, 1.1f, 2e-6},
        {transfer::bt1886Display(0.9, 0.02), -0.2f, 1.1f, 2e-6},
        {transfer::bt1886AppendixDisplay(0.8, 0.05), -0.1f, 1.1f, 2e-6},
        {{Kind::SrgbDisplay}, -0.1f, 1.1f, 2e-6},
        {transfer::bt1886Inverse(1.0, 0.0), -0.1f, 1.1f, 2e-6},
        {{Kind::Bt2020Camera}, -0.1f, 1.1f, 2e-6},
        {{Kind::SrgbInverse}, -0.1f, 1.1f, 2e-6},
        {{Kind::PqInverse, 0.01f}, -0.1f, 10.0f, 2e-5},
        {{Kind::HlgOetf, 1.0f}, -0.1f, 1.2f, 2e-6},
    };
    for (const VectorCase& c : cases) {
        for (int width : kWidths) {
            std::vector<float> scalar = randomRow(width, c.lo, c.hi, 3 + width);
            std::vector<float> vector = scalar;
            transfer::applyTransferScalar(c.op, scalar.data(), width);
            colourkernels::applyTransferAvx2(c.op, vector.data(), width);
            // With a tolerance of 2e-6, a scalar value of 0.5 allows an error of 1e-6, and a value
            // of 0 still allows 2e-9.
            for (int i = 0; i < width; ++i)
                EXPECT_NEAR(vector[i], scalar[i], c.tolerance * std::max(1e-3, std::abs(double{scalar[i]})))
                    << "kind " << static_cast<int>(c.op.kind) << " width " << width << " at " << i;
        }
    }
}

TEST(KernelChoice, BestKernelsFollowTheProcessor) {
    const colourkernels::Kernels best = colourkernels::bestKernels();
    // This must hold in both directions: the AVX2 kernel is chosen when the processor has the
    // features and not chosen otherwise. It is a plain TEST because the fixture would skip the
    // second case.
    EXPECT_EQ(best.affineRows == &colourkernels::affineRowsAvx2, colourkernels::hasAvx2Fma());
}

}  // namespace
