#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "output/conversion_kernels.h"

namespace {

namespace kernels = tsr::output::kernels;

std::vector<double> randomRow(std::mt19937& random, int32_t width, double lo, double hi) {
    std::uniform_real_distribution<double> value(lo, hi);
    std::vector<double> row(static_cast<size_t>(width));
    for (double& v : row) v = value(random);
    // Exact halves after scaling by 1: they must round away from zero.
    for (size_t i = 0; i < row.size(); i += 7) row[i] = std::floor(row[i]) + 0.5;
    return row;
}

const int32_t kWidths[] = {1, 3, 7, 8, 9, 15, 17, 33, 922};

// Vector bodies and scalar tails must both follow the plain formulas.
TEST(ConversionKernels, U16AndFloatMatchPlainFormulasAtOddWidths) {
    std::mt19937 random(99);
    for (int32_t width : kWidths) {
        SCOPED_TRACE(width);
        const std::vector<double> src = randomRow(random, width, -5000.0, 70000.0);
        const kernels::Scale16 s{1000.0, 1.0, 1.0, 1.0, 1000.0, 256.0, 65216.0};
        std::vector<uint16_t> u16(width);
        kernels::toU16(src.data(), u16.data(), width, s);
        const kernels::ScaleFloat f{1000.0, 0.8, 56064.0, -0.25f, 1.5f};
        std::vector<float> fl(width);
        kernels::toFloat(src.data(), fl.data(), width, f);
        for (int32_t i = 0; i < width; ++i) {
            const double value = 1000.0 + (src[i] - 1000.0);
            ASSERT_EQ(u16[i], static_cast<uint16_t>(std::clamp(std::round(value), 256.0, 65216.0))) << i;
            const float scaled = static_cast<float>((src[i] - 1000.0) * 0.8 / 56064.0);
            ASSERT_EQ(fl[i], std::clamp(scaled, -0.25f, 1.5f)) << i;
        }
    }
}

TEST(ConversionKernels, RgbMatchPlainFormulasAtOddWidths) {
    std::mt19937 random(7);
    const kernels::RgbMatrix m{1.14, -0.39, -0.58, 2.03};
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
            const double luma = std::clamp(s * (y[i] - 4000.0), 0.0, 65535.0);
            const double channels[3] = {luma + s * v[i] * m.vToR, luma + s * u[i] * m.uToG + s * v[i] * m.vToG,
                                        luma + s * u[i] * m.uToB};
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(packed[3 * i + c], static_cast<uint16_t>(std::clamp(channels[c], 0.0, 65535.0))) << i;
            }
            const double fy = (y[i] - 4000.0) / 50000.0, fu = u[i] / 50000.0, fv = v[i] / 50000.0;
            ASSERT_EQ(r[i], std::clamp(static_cast<float>(fy + m.vToR * fv), -0.1f, 1.1f)) << i;
            ASSERT_EQ(g[i], std::clamp(static_cast<float>(fy + m.uToG * fu + m.vToG * fv), -0.2f, 1.2f)) << i;
            ASSERT_EQ(b[i], std::clamp(static_cast<float>(fy + m.uToB * fu), -0.3f, 1.3f)) << i;
        }
    }
}

}  // namespace
