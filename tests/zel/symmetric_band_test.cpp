// Taking luma detail without PAL chroma's local spectral symmetry out of a field's composite.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/plane.h"
#include "engine/symmetric_band.h"

namespace {

// The step is 0.7516 of a cycle, the fraction left of PAL's 283.7516 subcarrier cycles per line.
// Whole cycles drop out of the sine and cosine.
constexpr double kPalLineStep = 4.7224420768761775;  // subcarrier advance per line, radians

// The composite of constant chroma C0 on PAL lines (V-switch alternating, four samples a cycle).
zel::FloatPlane palChroma(int32_t rows, int32_t columns, zel::Complex c0) {
    zel::FloatPlane s(rows, columns);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            const double angle = y * kPalLineStep + x * std::numbers::pi / 2;
            const zel::Complex c(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
            // On odd lines -conj(c) negates the real part and keeps the imaginary part, so one
            // chroma axis flips and the other does not. A plain -c would flip both and would not
            // be a V-switch.
            const zel::Complex carrier = y % 2 ? -std::conj(c) : c;
            s.at(y, x) = zel::reMul(c0, carrier);
        }
    }
    return s;
}

// With a null b this measures a alone; otherwise it measures the difference, and b must be at
// least as large as a. The margin is left out on all four sides.
double rms(const zel::FloatPlane& a, const zel::FloatPlane* b, int32_t margin) {
    double sum = 0.0;
    int64_t n = 0;
    for (int32_t y = margin; y < a.height() - margin; ++y)
        for (int32_t x = margin; x < a.width() - margin; ++x, ++n) {
            const double d = a.at(y, x) - (b ? b->at(y, x) : 0.0f);
            sum += d * d;
        }
    // Counting at least one sample turns an area emptied by the margin into 0 instead of 0/0.
    return std::sqrt(sum / std::max<int64_t>(n, 1));
}

TEST(ZelSymmetricBand, PalChromaPassesAndTheEdgesAddNothing) {
    const zel::FloatPlane s = palChroma(80, 150, {20.0f, -15.0f});
    const zel::FloatPlane out = zel::RemoveAsymmetricChromaBand(s, zel::kAsymmetryRemovedBelow, zel::kAsymmetryKeptAbove);
    ASSERT_EQ(out.height(), s.height());
    ASSERT_EQ(out.width(), s.width());
    // A margin of 0 includes the border samples, so ringing at the edges would count against the 2
    // percent.
    EXPECT_LT(rms(out, &s, 0), 0.02 * rms(s, nullptr, 0));
}

TEST(ZelSymmetricBand, LumaGratingsNearTheSubcarrierAreTakenOut) {
    // Diagonal gratings whose mirror about the carrier is empty; one far from it stays.
    struct Grating {
        double cyclesPerSample;
        double cyclesPerLine;
        bool removed;
    };
    // At four samples a cycle the carrier sits at 0.25 cycles per sample. The first two gratings
    // lie at 0.3125 and 0.15625, on either side of it, and the third at 0.05 is far below.
    for (const Grating g : {Grating{0.25 + 2.0 / 32, 0.125, true}, Grating{0.25 - 3.0 / 32, -0.0625, true},
                            Grating{0.05, 0.0, false}}) {
        zel::FloatPlane s(96, 160);
        for (int32_t y = 0; y < s.height(); ++y)
            for (int32_t x = 0; x < s.width(); ++x)
                s.at(y, x) = static_cast<float>(
                    20.0 * std::cos(2.0 * std::numbers::pi * (g.cyclesPerSample * x + g.cyclesPerLine * y)));
        const zel::FloatPlane out = zel::RemoveAsymmetricChromaBand(s, zel::kAsymmetryRemovedBelow, zel::kAsymmetryKeptAbove);
        // The margin of 16 leaves the middle 64 by 128 samples, so the ratio judges the filter
        // away from the borders.
        const double kept = rms(out, nullptr, 16) / rms(s, nullptr, 16);
        if (g.removed) {
            EXPECT_LT(kept, 0.1) << g.cyclesPerSample << " " << g.cyclesPerLine;
        } else {
            EXPECT_GT(kept, 0.99) << g.cyclesPerSample;
        }
    }
}

TEST(ZelSymmetricBand, ResultDoesNotDependOnTheThreadCount) {
    zel::FloatPlane s = palChroma(120, 200, {10.0f, 25.0f});
    // The added pattern gets finer away from the top left corner, so different parts of the
    // picture give the filter different work.
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x)
            s.at(y, x) += static_cast<float>(30.0 * std::cos(0.0004 * (x * x + 4 * y * y)));  // a zone plate
    const auto run = [&](int threads) {
        omp_set_num_threads(threads);
        return zel::RemoveAsymmetricChromaBand(s, zel::kAsymmetryRemovedBelow, zel::kAsymmetryKeptAbove);
    };
    const zel::FloatPlane one = run(1);
    const zel::FloatPlane two = run(2);
    // The thread count outlives the test, so it is set to the processor count for whatever runs
    // next in this program.
    omp_set_num_threads(omp_get_num_procs());
    // The samples must be equal exactly, with no tolerance, so even a changed order of float
    // additions would show.
    EXPECT_TRUE(std::equal(one.data(), one.data() + one.size(), two.data()));
}

TEST(ZelSymmetricBand, TinyAndEmptyPicturesKeepTheirShape) {
    // These sizes cover no samples, one sample, and pictures with very few rows. Only the shape is
    // checked, not the values.
    for (const auto& [rows, columns] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 5}, std::pair{1, 40}}) {
        const zel::FloatPlane s(rows, columns, 7.0f);
        const zel::FloatPlane out = zel::RemoveAsymmetricChromaBand(s, zel::kAsymmetryRemovedBelow, zel::kAsymmetryKeptAbove);
        EXPECT_EQ(out.height(), rows);
        EXPECT_EQ(out.width(), columns);
    }
}

}  // namespace
