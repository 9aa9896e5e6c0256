/*
 * Checks the row conversions from double samples to 16-bit and float output against formulas
 * written out in the tests and against toU16Exact, the plain division. Random rows at many widths
 * cover ordinary values, while edgeRow builds samples around the rounding halves of a given
 * Scale16. Comparisons are exact, so a faster kernel has to reproduce the reference result for
 * each sample, whatever its position in the row. The final test ties both 16-bit functions to
 * results worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "output/conversion_kernels.h"

namespace {

namespace kernels = tsr::output::kernels;

// Uniform samples in the given range, except that each seventh one, starting at index 0, is
// replaced by a whole number plus one half.
std::vector<double> randomRow(std::mt19937& random, int32_t width, double lo, double hi) {
    std::uniform_real_distribution<double> value(lo, hi);
    std::vector<double> row(static_cast<size_t>(width));
    for (double& v : row) v = value(random);
    // Exact halves after scaling by 1: they must round away from zero.
    for (size_t i = 0; i < row.size(); i += 7) row[i] = std::floor(row[i]) + 0.5;
    return row;
}

// Widths below, at and just beside multiples of eight, so short rows and leftover samples are
// covered as well as a long row.
const int32_t kWidths[] = {1, 3, 7, 8, 9, 15, 17, 33, 922};

// Vector bodies and scalar tails must both follow the plain formulas.
TEST(ConversionKernels, U16AndFloatMatchPlainFormulasAtOddWidths) {
    std::mt19937 random(99);
    for (int32_t width : kWidths) {
        SCOPED_TRACE(width);
        const std::vector<double> src = randomRow(random, width, -5000.0, 70000.0);
        // Bias and offset are both 1000 and the gain is 1, so a sample maps to itself and the
        // halves planted by randomRow reach the rounding step intact.
        const kernels::Scale16 s{1000.0, 1.0, 1.0, 1.0, 1000.0, 256.0, 65216.0};
        std::vector<uint16_t> u16(width);
        kernels::toU16(src.data(), u16.data(), width, s);
        const kernels::ScaleFloat f{1000.0, 0.8, 56064.0, -0.25f, 1.5f};
        std::vector<float> fl(width);
        kernels::toFloat(src.data(), fl.data(), width, f);
        for (int32_t i = 0; i < width; ++i) {
            const double value = 1000.0 + (src[i] - 1000.0);
            // std::round sends halves away from zero, which differs from rounding up only for
            // negative values, and those end at the low bound of 256 either way.
            ASSERT_EQ(u16[i], static_cast<uint16_t>(std::clamp(std::round(value), 256.0, 65216.0))) << i;
            const float scaled = static_cast<float>((src[i] - 1000.0) * 0.8 / 56064.0);
            ASSERT_EQ(fl[i], std::clamp(scaled, -0.25f, 1.5f)) << i;
        }
    }
}

TEST(ConversionKernels, RgbMatchPlainFormulasAtOddWidths) {
    std::mt19937 random(7);
    const kernels::RgbMatrix m{1.14, -0.39, -0.58, 2.03};
    // The bounds differ per channel, so clamping one channel with another's limits gives a
    // different result.
    const kernels::RgbFloatBounds bounds{{-0.1f, -0.2f, -0.3f}, {1.1f, 1.2f, 1.3f}};
    for (int32_t width : kWidths) {
        SCOPED_TRACE(width);
        const std::vector<double> y = randomRow(random, width, 0.0, 60000.0);
        const std::vector<double> u = randomRow(random, width, -20000.0, 20000.0);
        const std::vector<double> v = randomRow(random, width, -20000.0, 20000.0);
        std::vector<uint16_t> packed(3 * static_cast<size_t>(width));
        kernels::toRgb48(y.data(), u.data(), v.data(), packed.data(), width, 4000.0, 50000.0, m);
        std::vector<float> r(width), g(width), b(width);
        kernels::toRgbFloat(y.data(), u.data(), v.data(), r.data(), g.data(), b.data(), width, 4000.0, 50000.0, m,
                            bounds);
        const double s = 65535.0 / 50000.0;
        for (int32_t i = 0; i < width; ++i) {
            // The 16-bit path clamps luma before adding chroma, and the order shows: y = 58000
            // scales to 70777.8 and is cut to 65535, so v = -10000 gives red 50593, where a single
            // clamp at the end would give 55835.
            const double luma = std::clamp(s * (y[i] - 4000.0), 0.0, 65535.0);
            const double channels[3] = {luma + s * v[i] * m.vToR, luma + s * u[i] * m.uToG + s * v[i] * m.vToG,
                                        luma + s * u[i] * m.uToB};
            for (int c = 0; c < 3; ++c) {
                // The cast drops the fraction; unlike toU16, this conversion does not round.
                ASSERT_EQ(packed[3 * i + c], static_cast<uint16_t>(std::clamp(channels[c], 0.0, 65535.0))) << i;
            }
            // The float path leaves luma unclamped and limits only the finished channel, after
            // narrowing it to float.
            const double fy = (y[i] - 4000.0) / 50000.0, fu = u[i] / 50000.0, fv = v[i] / 50000.0;
            ASSERT_EQ(r[i], std::clamp(static_cast<float>(fy + m.vToR * fv), -0.1f, 1.1f)) << i;
            ASSERT_EQ(g[i], std::clamp(static_cast<float>(fy + m.uToG * fu + m.vToG * fv), -0.2f, 1.2f)) << i;
            ASSERT_EQ(b[i], std::clamp(static_cast<float>(fy + m.uToB * fu), -0.3f, 1.3f)) << i;
        }
    }
}

// Samples the fast conversion must get right: specials, and values landing on, just beside and
// a hair away from every kind of half, for the given parameters.
std::vector<double> edgeRow(std::mt19937& random, const kernels::Scale16& s) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> row = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               inf, -inf, 1e300, -1e300, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min(),
                               0.0, -0.0, s.bias, 1e15, -1e15};
    // Reaches past 0 and 65535 at both ends, so some targets fall outside the widest clamp.
    std::uniform_int_distribution<int32_t> whole(-20, 65555);
    for (int32_t n = 0; n < 400; ++n) {
        const double target = whole(random) + 0.5;
        // Inverts the conversion to find the sample that lands on the target. With bias 0, gain 1,
        // divisor 3 and offset 100, target 200.5 gives 100.5 * 3 = 301.5, and 301.5 / 3 + 100 is
        // 200.5 again. A zero divisor collapses these samples to the bias, and a NaN divisor makes
        // them NaN.
        const double sample = s.bias + (target - s.offset) * s.divisor / (s.scale * s.factor);
        row.push_back(sample);
        double below = sample, above = sample;
        // The division itself rounds, so the computed sample may miss the half by a little; the
        // nearest three doubles on each side cover the true crossing point.
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            row.push_back(below);
            row.push_back(above);
        }
        for (double relative : {1e-12, 1e-10, 1e-8, 1e-6}) {
            row.push_back(sample * (1.0 + relative));
            row.push_back(sample * (1.0 - relative));
        }
    }
    // Scatters the special values, which would otherwise all sit in the first 14 places, among
    // ordinary samples.
    std::shuffle(row.begin(), row.end(), random);
    return row;
}

struct U16Case {
    const char* name;
    kernels::Scale16 scale;
};

// Broadcast luma and chroma settings under every clamp, and parameters that must keep the division.
const U16Case kU16Cases[] = {
    {"pal luma bt601", {16384.0, 56064.0, 1.0, 37632.0, 4096.0, 256.0, 65216.0}},
    {"pal cb legal rgb", {0.0, 57344.0, 0.4920617, 37632.0, 32768.0, 4096.0, 61440.0}},
    {"ntsc cr full", {15360.0, 57344.0, 0.8773, 36224.0, 32768.0, 0.0, 65535.0}},
    {"unit gain", {1000.0, 1.0, 1.0, 1.0, 1000.0, 256.0, 65216.0}},
    {"negative gain", {0.0, -3.0, 0.7, 11.0, 30000.0, 0.0, 65535.0}},
    {"zero divisor", {0.0, 1.0, 1.0, 0.0, 100.0, 0.0, 65535.0}},
    {"tiny divisor", {0.0, 1.0, 1.0, 1e-300, 100.0, 0.0, 65535.0}},
    {"huge scale", {0.0, 1e30, 1e-30, 3.0, 100.0, 0.0, 65535.0}},
    {"fractional bounds", {0.0, 1.0, 1.0, 3.0, 100.0, 0.5, 60000.5}},
    {"huge offset", {0.0, 1.0, 1.0, 3.0, 1e12, 0.0, 65535.0}},
    {"nan divisor", {0.0, 1.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 100.0, 0.0, 65535.0}},
};

// The vector kernel at every start and odd width must give the bytes of the plain division.
TEST(ConversionKernels, U16MatchesThePlainDivisionOnEdgeAndNearHalfValues) {
    // One generator serves all cases in turn, so adding or reordering cases changes the rows of
    // those after it.
    std::mt19937 random(26);
    for (const U16Case& c : kU16Cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> row = edgeRow(random, c.scale);
        const int32_t size = static_cast<int32_t>(row.size());
        std::vector<uint16_t> expected(row.size()), actual(row.size());
        kernels::toU16Exact(row.data(), expected.data(), size, c.scale);
        kernels::toU16(row.data(), actual.data(), size, c.scale);
        ASSERT_EQ(actual, expected);
        // Starts 1 and 3 shift source and destination together off the beginning of their buffers.
        // The row holds 14 + 400 * 15 = 6014 samples, so the furthest read, 3 + 922, stays inside.
        for (int32_t start : {0, 1, 3}) {
            for (int32_t width : kWidths) {
                // Clears the results of the previous run, which equal the expected ones and would
                // hide a sample that this run fails to write.
                std::fill(actual.begin(), actual.end(), uint16_t{7});
                kernels::toU16(row.data() + start, actual.data() + start, width, c.scale);
                for (int32_t i = 0; i < width; ++i) {
                    ASSERT_EQ(actual[start + i], expected[start + i]) << "start " << start << " width " << width;
                }
            }
        }
    }
}

// The reference rounds halves up after clamping and sends NaN to the low bound.
TEST(ConversionKernels, U16ReferenceRoundsHalvesUpAndSendsNanLow) {
    const kernels::Scale16 s{0.0, 1.0, 1.0, 2.0, 0.0, 10.0, 20.0};
    const double inf = std::numeric_limits<double>::infinity();
    // Each sample is halved, then held between 10 and 20: 25 gives 12.5 and rounds to 13,
    // 26.999999999 stays just under 13.5 and gives 13, 41 is cut from 20.5 to 20 before rounding,
    // and 21 gives 10.5, so 11.
    const double src[] = {25.0, 27.0, 26.999999999, 40.0, 41.0, 39.0, std::nan(""), inf, -inf, 21.0};
    const uint16_t expected[] = {13, 14, 13, 20, 20, 20, 10, 20, 10, 11};
    uint16_t out[10];
    for (auto convert : {kernels::toU16Exact, kernels::toU16}) {
        convert(src, out, 10, s);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    }
}

}  // namespace
