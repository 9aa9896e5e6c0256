// Block motion estimation, verification, trajectories, warps and confidences on pictures with a
// known motion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/holographic_init.h"
#include "engine/drizzle.h"
#include "engine/engine.h"
#include "engine/motion.h"
#include "engine/temporal.h"
#include "zel_fixture.h"

namespace {

using zel::FloatPlane;

// A busy but smooth texture defined everywhere, so any shift of it is exact.
float texture(double y, double x) {
    return static_cast<float>(50.0 + 12.0 * std::sin(0.31 * x + 0.17 * y) + 9.0 * std::sin(0.11 * x - 0.23 * y + 1.0) +
                              7.0 * std::cos(0.05 * x * 0.7 + 0.41 * y) + 5.0 * std::sin(0.57 * x + 0.07 * y + 2.0));
}

FloatPlane picture(int32_t h, int32_t w, const std::function<float(int32_t, int32_t)>& f) {
    FloatPlane p(h, w);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p.at(y, x) = f(y, x);
    return p;
}

// The texture moved by (vy, vx): cur(y, x) = ref(y - vy, x - vx).
FloatPlane moved(int32_t h, int32_t w, double vy, double vx) {
    return picture(h, w, [&](int32_t y, int32_t x) { return texture(y - vy, x - vx); });
}

TEST(ZelMotion, RangeFromCentreOrder) {
    EXPECT_EQ(zel::RangeFromCentre(-2, 2), (std::vector<int32_t>{0, -1, 1, -2, 2}));
    EXPECT_EQ(zel::RangeFromCentre(1, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(zel::RangeFromCentre(-3, -2), (std::vector<int32_t>{-2, -3}));
}

TEST(ZelMotion, IdenticalPicturesHaveNoMotionAndFullConfidence) {
    const FloatPlane p = moved(96, 160, 0, 0);
    const zel::MotionField m = zel::EstimateMotion(p, p, 32, 16);
    ASSERT_EQ(m.dy.height(), 3);
    ASSERT_EQ(m.dy.width(), 5);
    for (size_t i = 0; i < m.dy.size(); ++i) {
        EXPECT_EQ(m.dy.data()[i], 0.0f);
        EXPECT_EQ(m.dx.data()[i], 0.0f);
        EXPECT_EQ(m.confidence.data()[i], 1.0f);
    }
}

// Global motion, whole and fractional: every block away from the edges the motion uncovers finds
// it, within a tenth of a sample for whole shifts and a quarter for fractional ones.
TEST(ZelMotion, GlobalMotionIsFound) {
    struct Case {
        double vy, vx, tolerance;
    };
    for (const Case c : {Case{0, 5, 0.01}, Case{-3, 7, 0.01}, Case{2, -11, 0.01}, Case{0, 2.5, 0.25},
                         Case{1.5, -4.25, 0.25}}) {
        const FloatPlane ref = moved(128, 256, 0, 0);
        const FloatPlane cur = moved(128, 256, c.vy, c.vx);
        const zel::MotionField m = zel::EstimateMotion(ref, cur, 32, 16);
        for (int32_t by = 1; by + 1 < m.dy.height(); ++by) {
            for (int32_t bx = 1; bx + 1 < m.dy.width(); ++bx) {
                EXPECT_NEAR(m.dy.at(by, bx), c.vy, c.tolerance) << c.vy << "," << c.vx << " block " << by << "," << bx;
                EXPECT_NEAR(m.dx.at(by, bx), c.vx, c.tolerance) << c.vy << "," << c.vx << " block " << by << "," << bx;
                EXPECT_GT(m.confidence.at(by, bx), 0.9f);
            }
        }
    }
}

// The current picture is the reference moved 5 samples right. The blocks at the right edge are
// left out: the zero-padded pre-filter darkens the reference's last columns but not the moved ones.
TEST(ZelMotion, FiveSamplesRight) {
    const FloatPlane ref = moved(64, 192, 0, 0);
    const FloatPlane cur = picture(64, 192, [&](int32_t y, int32_t x) { return ref.at(y, std::max(0, x - 5)); });
    const zel::MotionField m = zel::EstimateMotion(ref, cur, 32, 16);
    for (int32_t by = 0; by < m.dy.height(); ++by) {
        for (int32_t bx = 1; bx + 1 < m.dy.width(); ++bx) {
            EXPECT_EQ(m.dx.at(by, bx), 5.0f);
            EXPECT_EQ(m.dy.at(by, bx), 0.0f);
        }
    }
}

// A local motion: a textured square moves over a still background. Blocks inside the square
// follow it; background blocks stay still.
TEST(ZelMotion, LocalMotionIsFound) {
    auto scene = [](double sy, double sx) {
        return picture(160, 224, [=](int32_t y, int32_t x) {
            const double u = y - sy, v = x - sx;
            const bool inside = u >= 32 && u < 128 && v >= 64 && v < 160;
            return inside ? texture(u, v) + 20.0f : 0.6f * texture(y * 1.3, x * 0.9 + 40);
        });
    };
    const zel::MotionField m = zel::EstimateMotion(scene(0, 0), scene(3, -4), 32, 16);
    for (int32_t by = 0; by < m.dy.height(); ++by) {
        for (int32_t bx = 0; bx < m.dy.width(); ++bx) {
            const int32_t y0 = by * 32, x0 = bx * 32;
            const bool inside = y0 >= 40 && y0 + 32 <= 124 && x0 >= 64 && x0 + 32 <= 156;
            const bool outside = y0 + 32 <= 24 || y0 >= 136 || x0 + 32 <= 56 || x0 >= 164;
            if (inside) {
                EXPECT_EQ(m.dy.at(by, bx), 3.0f) << by << "," << bx;
                EXPECT_EQ(m.dx.at(by, bx), -4.0f) << by << "," << bx;
            } else if (outside) {
                EXPECT_EQ(m.dy.at(by, bx), 0.0f) << by << "," << bx;
                EXPECT_EQ(m.dx.at(by, bx), 0.0f) << by << "," << bx;
            }
        }
    }
}

// The generator's moving scene scrolls its texture one sample left per field: fields two apart
// (same parity) show it 2 samples further left, so most blocks report dx = -2.
TEST(ZelMotion, GeneratorTextureScroll) {
    for (const auto standard : {tsr::synth::Standard::Pal, tsr::synth::Standard::Ntsc}) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, tsr::synth::Pattern::Moving);
        const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
        zel::Fft2d fft;
        FloatPlane lumas[2];
        for (int i = 0; i < 2; ++i) {
            const zel::FieldInput a{tsr::test::zelField(capture, 2 * i), true};
            const zel::FieldInput b{tsr::test::zelField(capture, 2 * i + 1), false};
            zel::ZelConfig config;
            config.pal = standard != tsr::synth::Standard::Ntsc;
            const zel::WovenFrame w = zel::WeaveAndBuildCarrier(a, b, g, config);
            lumas[i] = zel::HolographicInit(zel::FieldRows(w.composite, 0), zel::FieldRows(w.carrier, 0), g, config, fft)
                           .luma;
        }
        const zel::MotionField m = zel::EstimateMotion(lumas[0], lumas[1], 32, 16);
        int matching = 0;
        for (size_t i = 0; i < m.dx.size(); ++i)
            matching += std::abs(m.dx.data()[i] + 2.0f) <= 0.25f && std::abs(m.dy.data()[i]) <= 0.25f;
        EXPECT_GT(matching, static_cast<int>(0.6 * m.dx.size())) << tsr::synth::standardName(standard);
    }
}

TEST(ZelMotion, VerificationRejectsAWrongVector) {
    const FloatPlane ref = moved(96, 192, 0, 0);
    const FloatPlane cur = moved(96, 192, 0, 6);
    struct Case {
        float given, expected;
    };
    for (const Case c : {Case{6.0f, 6.0f}, Case{6.3f, 6.3f}, Case{-7.0f, 0.0f}, Case{13.0f, 0.0f}}) {
        const FloatPlane dy(3, 6, 0.0f);
        const FloatPlane dx(3, 6, c.given);
        const zel::MotionField m = zel::VerifyMotion(ref, cur, dy, dx, 32);
        EXPECT_EQ(m.dx.at(1, 2), c.expected) << c.given;
        EXPECT_EQ(m.dy.at(1, 2), 0.0f);
        if (c.expected == 0.0f) {
            EXPECT_LT(m.confidence.at(1, 2), 0.5f);
        } else {
            EXPECT_GT(m.confidence.at(1, 2), 0.9f);
        }
    }
}

TEST(ZelMotion, FlatBlockConfidence) {
    const FloatPlane costs(1, 1, 200.0f);
    const FloatPlane flat(32, 32, 7.0f);
    EXPECT_FLOAT_EQ(zel::MotionConfidence(costs, flat, 32).at(0, 0), 1.0f - 200.0f / 1024.0f);
    EXPECT_EQ(zel::MotionConfidence(FloatPlane(1, 1, 5000.0f), flat, 32).at(0, 0), 0.0f);
}

TEST(ZelMotion, TrajectorySnapsNearbyVectorsOntoTheLine) {
    auto offset = [](int32_t k, float bias, float dy, float dx) {
        return zel::OffsetMotion{k, bias, FloatPlane(1, 1, dy), FloatPlane(1, 1, dx), FloatPlane(1, 1, 1.0f), 32};
    };
    // Velocity (0.5, 2) from offsets -1 and 2 with the half-line bias of opposite parity on -1.
    std::vector<zel::OffsetMotion> motions{offset(-1, 0.5f, 0.2f, -2.3f), offset(2, 0.0f, 1.1f, 4.2f)};
    FloatPlane vy, vx;
    zel::FitTrajectory(motions, vy, vx);
    EXPECT_FLOAT_EQ(vy.at(0, 0), 0.5f * (-0.3f / -1.0f + 1.1f / 2.0f));
    EXPECT_FLOAT_EQ(vx.at(0, 0), 0.5f * (2.3f + 2.1f));
    zel::TrajectorySnap(motions);
    for (const zel::OffsetMotion& m : motions) {
        EXPECT_FLOAT_EQ(m.dy.at(0, 0), m.offset * vy.at(0, 0) + m.bias);
        EXPECT_FLOAT_EQ(m.dx.at(0, 0), m.offset * vx.at(0, 0));
    }
    // A vector far off the line keeps its own estimate.
    std::vector<zel::OffsetMotion> apart{offset(1, 0.0f, 0.0f, 2.0f), offset(2, 0.0f, 0.0f, 4.0f),
                                         offset(3, 0.0f, 0.0f, 12.0f)};
    zel::TrajectorySnap(apart);
    EXPECT_EQ(apart[2].dx.at(0, 0), 12.0f);
    EXPECT_EQ(apart[1].dx.at(0, 0), 4.0f);
}

TEST(ZelWarp, WholeSampleShiftsAreExact) {
    const FloatPlane src = moved(40, 70, 0, 0);
    const zel::PerPixelMotion motion{FloatPlane(40, 70, -2.0f), FloatPlane(40, 70, 3.0f)};
    const FloatPlane tiles = zel::WarpByTiles(src, motion);
    const FloatPlane bilinear = zel::WarpBilinearTiles(src, motion, 0.0f, 40, 70);
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 70; ++x) {
            const float expected = src.at(std::clamp(y + 2, 0, 39), std::clamp(x - 3, 0, 69));
            EXPECT_EQ(tiles.at(y, x), expected);
            if (y + 2 < 39 && x >= 3) {
                EXPECT_NEAR(bilinear.at(y, x), expected, 1e-4f);
            }
        }
    }
    zel::ComplexPlane c(40, 70);
    for (size_t i = 0; i < c.size(); ++i) c.data()[i] = {src.data()[i], -src.data()[i] * 0.5f};
    const zel::ComplexPlane warped = zel::WarpByTilesComplex(c, motion);
    EXPECT_EQ(warped.at(10, 20), c.at(12, 17));
    // Rounding takes halves away from zero.
    const zel::PerPixelMotion half{FloatPlane(40, 70, 0.5f), FloatPlane(40, 70, -1.5f)};
    EXPECT_EQ(zel::WarpByTiles(src, half).at(10, 20), src.at(9, 22));
}

// Fractional displacements against bilinear interpolation written out independently, with the
// half-line row offset of opposite-parity fields.
TEST(ZelWarp, FractionalShiftsInterpolateBilinearly) {
    const FloatPlane src = moved(30, 50, 0, 0);
    const zel::PerPixelMotion motion{FloatPlane(30, 50, 0.25f), FloatPlane(30, 50, -1.375f)};
    const FloatPlane out = zel::WarpBilinearTiles(src, motion, 0.5f, 30, 50);
    for (int32_t y = 1; y < 27; ++y) {
        for (int32_t x = 0; x < 45; ++x) {
            const double py = y - 0.25 + 0.5, px = x + 1.375;
            const int r = static_cast<int>(py), c = static_cast<int>(px);
            const double fy = py - r, fx = px - c;
            const double top = src.at(r, c) * (1 - fx) + src.at(r, c + 1) * fx;
            const double bottom = src.at(r + 1, c) * (1 - fx) + src.at(r + 1, c + 1) * fx;
            EXPECT_NEAR(out.at(y, x), top * (1 - fy) + bottom * fy, 1e-3);
        }
    }
}

TEST(ZelWarp, VectorsPerPixelInterpolatesBetweenBlockCentres) {
    FloatPlane dy(2, 3, 0.0f);
    FloatPlane dx(2, 3);
    for (int32_t by = 0; by < 2; ++by)
        for (int32_t bx = 0; bx < 3; ++bx) dx.at(by, bx) = static_cast<float>(4 * bx);
    const zel::PerPixelMotion m = zel::VectorsPerPixel(dy, dx, 8, 16, 24);
    EXPECT_FLOAT_EQ(m.dx.at(5, 4), 0.0f);   // the first block's centre
    EXPECT_FLOAT_EQ(m.dx.at(5, 8), 2.0f);   // half way to the next
    EXPECT_FLOAT_EQ(m.dx.at(5, 20), 8.0f);  // the last centre
    EXPECT_FLOAT_EQ(m.dx.at(5, 23), 8.0f);  // clamped beyond it
    EXPECT_FLOAT_EQ(m.dy.at(15, 23), 0.0f);
}

TEST(ZelWarp, CoherenceOfAPlaneWithItself) {
    zel::ComplexPlane c(20, 30);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) c.at(y, x) = std::polar(1.0f + 0.1f * x, 0.3f * y - 0.2f * x);
    const FloatPlane coherence = zel::ComplexCoherence(c, c, 6);
    for (size_t i = 0; i < coherence.size(); ++i) EXPECT_NEAR(coherence.data()[i], 1.0f, 1e-5f);
    // A neighbour whose phase turns with respect to this one is incoherent over the window.
    zel::ComplexPlane turned = c;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) turned.at(y, x) *= std::polar(1.0f, 1.6f * x);
    EXPECT_LT(zel::ComplexCoherence(c, turned, 6).at(10, 15), 0.2f);
}

TEST(ZelWarp, ConfidenceUpsampling) {
    FloatPlane conf(2, 2, 0.5f);
    conf.at(1, 1) = 1.0f;
    const FloatPlane fast = zel::UpsampleConfidenceFast(conf, 32, 64, 64);
    const FloatPlane blurred = zel::UpsampleConfidence(conf, 32, 64, 64);
    // Squared, the median of a 3 x 3 neighbourhood with edges repeated keeps 0.25 at every block.
    EXPECT_FLOAT_EQ(fast.at(40, 40), 0.25f);
    EXPECT_FLOAT_EQ(blurred.at(10, 10), 0.25f);
    EXPECT_FLOAT_EQ(blurred.at(50, 50), 1.0f);
}

}  // namespace

namespace {

// A still window: every field lands exactly on its own frame row, so the finer frame is the frame
// interpolated between its rows, and the frame's rows come back unchanged.
TEST(ZelDrizzle, StillFieldsGiveTheInterpolatedFrame) {
    const int32_t h = 24, w = 40;
    std::vector<FloatPlane> lumas;
    std::vector<zel::ComplexPlane> chromas;
    std::vector<int32_t> parities;
    for (int32_t f = 0; f < 6; ++f) {
        lumas.push_back(picture(h, w, [&](int32_t y, int32_t x) { return texture(2 * y + f % 2, x); }));
        chromas.emplace_back(h, w, zel::Complex(3.0f, -2.0f));
        parities.push_back(f % 2);
    }
    zel::ZelConfig config;
    const zel::DrizzleResult r = zel::DrizzleFrame(2, lumas, chromas, parities, config, 2);
    ASSERT_EQ(r.luma.height(), 4 * h);
    ASSERT_EQ(r.luma.width(), w);
    for (int32_t i = 0; i + 2 < 4 * h; ++i) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t row = i / 2;
            const float expected = i % 2 == 0 ? texture(row, x) : 0.5f * (texture(row, x) + texture(row + 1, x));
            EXPECT_NEAR(r.luma.at(i, x), expected, 1e-3f) << i << "," << x;
        }
    }
    EXPECT_NEAR(std::abs(r.chroma.at(10, 10) - zel::Complex(3.0f, -2.0f)), 0.0f, 1e-4f);
    EXPECT_TRUE(zel::DrizzleFrame(5, lumas, chromas, parities, config, 2).luma.empty());
}

}  // namespace
