// The holographic split and the variational refinement on generator pictures and on exact cases.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/holographic_init.h"
#include "engine/variational.h"
#include "zel_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;
using zel::Complex;
using zel::ComplexPlane;
using zel::FloatPlane;

// One field's active picture and carrier from a generator capture, as the engine separates it.
struct Picture {
    zel::FieldGeometry geometry;
    zel::ZelConfig config;
    FloatPlane composite;
    ComplexPlane carrier;
};

Picture picture(Standard standard, Pattern pattern, int parity = 0) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, pattern);
    Picture p;
    p.geometry = tsr::test::zelGeometry(capture);
    p.config.pal = standard != Standard::Ntsc;
    const zel::WovenFrame w = zel::WeaveAndBuildCarrier({tsr::test::zelField(capture, 0), true},
                                                        {tsr::test::zelField(capture, 1), false}, p.geometry,
                                                        p.config);
    p.composite = zel::FieldRows(w.composite, parity);
    p.carrier = zel::FieldRows(w.carrier, parity);
    return p;
}

// A carrier of unit phasors stepping a quarter turn per sample and half a turn per row.
ComplexPlane quarterCarrier(int32_t h, int32_t w) {
    ComplexPlane c(h, w);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) c.at(y, x) = std::polar(1.0f, static_cast<float>(M_PI / 2 * x + M_PI * y + 0.3));
    return c;
}

// Picture-sized in height: the vertical bandwidths are fractions of the picture height.
TEST(ZelHolographic, PureLumaGivesNoChroma) {
    const ComplexPlane c = quarterCarrier(240, 64);
    FloatPlane s(240, 64);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 64; ++x) s.at(y, x) = 50.0f + 20.0f * std::sin(0.05f * x + 0.1f * y);
    zel::Fft2d fft;
    const zel::HoloInit h = zel::HolographicInit(s, c, zel::FieldGeometry{}, zel::ZelConfig{}, fft);
    for (int32_t y = 8; y < 232; ++y) {
        for (int32_t x = 8; x < 56; ++x) {
            ASSERT_LT(std::abs(h.chroma.at(y, x)), 0.5f) << y << "," << x;
            ASSERT_NEAR(h.luma.at(y, x), s.at(y, x), 0.5f);
        }
    }
}

TEST(ZelHolographic, ConstantChromaIsRecovered) {
    const ComplexPlane c = quarterCarrier(40, 64);
    const Complex c0(12.0f, -7.0f);
    FloatPlane s(40, 64);
    for (size_t i = 0; i < s.size(); ++i) s.data()[i] = zel::reMul(c0, c.data()[i]);
    zel::Fft2d fft;
    const zel::HoloInit h = zel::HolographicInit(s, c, zel::FieldGeometry{}, zel::ZelConfig{}, fft);
    for (int32_t y = 4; y < 36; ++y) {
        for (int32_t x = 4; x < 60; ++x) {
            ASSERT_LT(std::abs(h.chroma.at(y, x) - c0), 0.05f) << y << "," << x;
            ASSERT_LT(std::abs(h.luma.at(y, x)), 0.05f);
        }
    }
    // One row: no padding, and the vertical mask sees a single row.
    const ComplexPlane row = quarterCarrier(1, 64);
    FloatPlane s1(1, 64);
    for (int32_t x = 0; x < 64; ++x) s1.at(0, x) = zel::reMul(c0, row.at(0, x));
    const zel::HoloInit one = zel::HolographicInit(s1, row, zel::FieldGeometry{}, zel::ZelConfig{}, fft);
    EXPECT_LT(std::abs(one.chroma.at(0, 32) - c0), 0.05f);
}

TEST(ZelHolographic, GaussianMaskFollowsTheCandidateBandwidths) {
    const FloatPlane m = zel::GaussianLpf(64, 100, 48, 17.7e6, 1.8, 30.0);
    EXPECT_FLOAT_EQ(m.at(0, 0), 1.0f);
    // Bin 10 of 100 at 17.7 MHz is 1.77 MHz; bin 90 is -1.77 MHz.
    const float expectedX = std::exp(-0.5f * std::pow(1.77f / 1.8f, 2.0f));
    EXPECT_NEAR(m.at(0, 10), expectedX, 1e-5f);
    EXPECT_NEAR(m.at(0, 90), expectedX, 1e-5f);
    // 30 lines over 48 rows: sigma 30/96 cycles per row; bin 8 of 64 is 1/8 cycle per row.
    EXPECT_NEAR(m.at(8, 0), std::exp(-0.5f * std::pow((1.0f / 8.0f) / (30.0f / 96.0f), 2.0f)), 1e-5f);
}

// A composite that is exactly Re(C0 c) with constant C0 has zero gradient: C stays C0.
TEST(ZelRefine, ExactChromaStaysPut) {
    const ComplexPlane c = quarterCarrier(24, 40);
    const Complex c0(5.0f, 3.0f);
    FloatPlane s(24, 40);
    for (size_t i = 0; i < s.size(); ++i) s.data()[i] = zel::reMul(c0, c.data()[i]);
    const zel::RefineResult r = zel::VariationalRefine(s, c, ComplexPlane(24, 40, c0), zel::ZelConfig{}, {});
    for (size_t i = 0; i < r.chroma.size(); ++i) {
        ASSERT_EQ(r.chroma.data()[i], c0);
        ASSERT_NEAR(r.luma.data()[i], 0.0f, 1e-5f);
    }
}

// The robust energy falls with every re-weighting pass, with the defaults and with a larger budget.
TEST(ZelRefine, EnergyFallsWithEveryPass) {
    for (const Standard standard : {Standard::Pal, Standard::Ntsc}) {
        for (const Pattern pattern : {Pattern::Moving, Pattern::ZonePlate}) {
            Picture p = picture(standard, pattern);
            zel::Fft2d fft;
            const zel::HoloInit h = zel::HolographicInit(p.composite, p.carrier, p.geometry, p.config, fft);
            for (const int32_t iterations : {2, 12}) {
                p.config.cgIterations = iterations;
                p.config.traceEnergy = true;
                const zel::RefineResult r = zel::VariationalRefine(p.composite, p.carrier, h.chroma, p.config, {});
                ASSERT_EQ(r.energies.size(), 5u);  // before the first pass and after each of four
                for (size_t i = 1; i < r.energies.size(); ++i)
                    EXPECT_LT(r.energies[i], r.energies[i - 1])
                        << tsr::synth::standardName(standard) << " " << tsr::synth::patternName(pattern) << " pass "
                        << i << " of budget " << iterations;
            }
        }
    }
}

TEST(ZelRefine, ResultDoesNotDependOnTheThreadCount) {
    const Picture p = picture(Standard::Pal, Pattern::Moving);
    zel::Fft2d fft;
    const auto run = [&](int threads) {
        omp_set_num_threads(threads);
        const zel::HoloInit h = zel::HolographicInit(p.composite, p.carrier, p.geometry, p.config, fft);
        return zel::VariationalRefine(p.composite, p.carrier, h.chroma, p.config, {});
    };
    const zel::RefineResult one = run(1);
    const zel::RefineResult two = run(2);
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_TRUE(std::equal(one.chroma.data(), one.chroma.data() + one.chroma.size(), two.chroma.data()));
    EXPECT_TRUE(std::equal(one.luma.data(), one.luma.data() + one.luma.size(), two.luma.data()));
}

// A neighbour identical to the field itself changes nothing: its residual is 0 and c - carrier = 0.
TEST(ZelRefine, IdenticalNeighbourChangesNothing) {
    Picture p = picture(Standard::Ntsc, Pattern::Moving);
    zel::Fft2d fft;
    const zel::HoloInit h = zel::HolographicInit(p.composite, p.carrier, p.geometry, p.config, fft);
    const zel::RefineResult alone = zel::VariationalRefine(p.composite, p.carrier, h.chroma, p.config, {});
    p.config.temporalStrength = 0.8f;
    p.config.temporalRobustScale = 7.0f;
    const std::vector<zel::NeighborTerm> same = {
        {p.composite, p.carrier, FloatPlane(p.composite.height(), p.composite.width(), 1.0f)}};
    const zel::RefineResult with = zel::VariationalRefine(p.composite, p.carrier, h.chroma, p.config, same);
    for (size_t i = 0; i < alone.chroma.size(); ++i) ASSERT_LT(std::abs(alone.chroma.data()[i] - with.chroma.data()[i]), 1e-4f);
}

// Root-mean-square difference of two chroma planes.
double rms(const ComplexPlane& a, const ComplexPlane& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::norm(a.data()[i] - b.data()[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The joint refinement holds luma to the composite and, with an anchor, pulls towards it.
TEST(ZelRefine, JointRefinementFollowsItsAnchor) {
    Picture p = picture(Standard::Pal, Pattern::Moving);
    zel::Fft2d fft;
    const zel::HoloInit h = zel::HolographicInit(p.composite, p.carrier, p.geometry, p.config, fft);
    p.config.cgIterations = 12;
    const zel::RefineResult free = zel::VariationalRefineJoint(p.composite, p.carrier, h.luma, h.chroma, p.config, {}, nullptr);
    // Without an anchor the luma stays close to what the composite leaves.
    double residual = 0.0;
    for (size_t i = 0; i < free.luma.size(); ++i) {
        const float e = p.composite.data()[i] - free.luma.data()[i] - zel::reMul(free.chroma.data()[i], p.carrier.data()[i]);
        residual += e * e;
    }
    EXPECT_LT(std::sqrt(residual / free.luma.size()), 1.0);
    // An anchor of flat grey with full confidence drags the chroma towards zero.
    const zel::AnchorTerm anchor{FloatPlane(h.luma.height(), h.luma.width(), 50.0f),
                                 ComplexPlane(h.luma.height(), h.luma.width()),
                                 FloatPlane(h.luma.height(), h.luma.width(), 1.0f)};
    p.config.anchorWeight = 4.0f;
    const zel::RefineResult held =
        zel::VariationalRefineJoint(p.composite, p.carrier, h.luma, h.chroma, p.config, {}, &anchor);
    const ComplexPlane zero(h.luma.height(), h.luma.width());
    EXPECT_LT(rms(held.chroma, zero), 0.8 * rms(free.chroma, zero));
}

TEST(ZelRefine, ChromaAnisotropyRule) {
    zel::ZelConfig config;
    config.chromaAnisotropy = 0.8f;
    EXPECT_EQ(zel::ResolveChromaAniso(ComplexPlane(8, 8), config), 0.8f);
    config.chromaAnisotropy = 0.0f;
    // Flat chroma: no horizontal or vertical change, r = 0, the floor of each family.
    EXPECT_EQ(zel::ResolveChromaAniso(ComplexPlane(16, 16), config), 0.5f);
    config.pal = true;
    EXPECT_EQ(zel::ResolveChromaAniso(ComplexPlane(16, 16), config), 0.55f);
    // Vertical stripes of blocks: only vertical change, r large, saturated at 1.
    ComplexPlane stripes(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) stripes.at(y, x) = Complex((y / 4) % 2 ? 10.0f : 0.0f, 0.0f);
    EXPECT_EQ(zel::ResolveChromaAniso(stripes, config), 1.0f);
    setenv("ZEL_DEBUG_ANISO", "1", 1);
    testing::internal::CaptureStderr();
    zel::ResolveChromaAniso(stripes, config);
    const std::string line = testing::internal::GetCapturedStderr();
    unsetenv("ZEL_DEBUG_ANISO");
    EXPECT_EQ(line.rfind("aniso auto: px=", 0), 0u) << line;
}

TEST(ZelColour, YuvToRgb16) {
    EXPECT_EQ(zel::YuvToRgb16(100.0f, 0.0f, 0.0f, 7.5f), 0xFFFFull | 0xFFFFull << 16 | 0xFFFFull << 32);
    EXPECT_EQ(zel::YuvToRgb16(7.5f, 0.0f, 0.0f, 7.5f), 0ull);
    // Pure V: red up, green down, blue unchanged.
    const uint64_t rgb = zel::YuvToRgb16(53.75f, 0.0f, 20.0f, 7.5f);
    const auto channel = [&](int k) { return static_cast<double>((rgb >> (16 * k)) & 0xFFFF) / 65535.0; };
    EXPECT_NEAR(channel(0), 0.5 + 1.13983 * 20.0 / 92.5, 1e-4);
    EXPECT_NEAR(channel(1), 0.5 - 0.5806 * 20.0 / 92.5, 1e-4);
    EXPECT_NEAR(channel(2), 0.5, 1e-4);
}

}  // namespace
