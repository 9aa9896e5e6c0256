/*
 * Checks the 2D transform mostly by comparing it with itself: a forward and inverse pair must
 * return seeded noise, and the band-limited pair must agree with the full one. A plane of ones
 * fixes the absolute scale, which a round trip alone can't show. Plans are cached inside each
 * Fft2d object, and the tests count them and also build them from several threads at once. Errors
 * are relative to the signal's own level, so one limit serves planes of different sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "engine/fft2d.h"

namespace {

using zel::Complex;
using zel::ComplexPlane;

// The generator is seeded by the caller, so a size that fails can be repeated with the same
// values.
ComplexPlane noise(int32_t h, int32_t w, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> value;
    ComplexPlane plane(h, w);
    for (size_t i = 0; i < plane.size(); ++i) plane.data()[i] = Complex(value(rng), value(rng));
    return plane;
}

// Root-mean-square difference relative to the plane's own level; serial, so that the
// concurrency test involves no thread pool.
double relativeError(const ComplexPlane& a, const ComplexPlane& b) {
    // Plane a is the reference: its size sets the loop and its energy the divisor, so it must not
    // be all zero.
    double difference = 0.0;
    double level = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference += std::norm(a.data()[i] - b.data()[i]);
        level += std::norm(a.data()[i]);
    }
    return std::sqrt(difference / level);
}

TEST(ZelFft2d, RoundTripReturnsTheInput) {
    // Powers of two, odd and prime factors, and a padded PAL frame (608 x 922, 922 = 2 x 461).
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {8, 16}, {9, 13}, {64, 64}, {30, 46}, {608, 922}};
    // One object serves all sizes, so plans of different shapes live side by side in its cache.
    zel::Fft2d fft;
    uint32_t seed = 1;
    for (const auto& [h, w] : sizes) {
        const ComplexPlane p = noise(h, w, seed++);
        const ComplexPlane back = fft.Inverse(fft.Forward(p));
        EXPECT_LT(relativeError(p, back), 1e-6) << h << "x" << w;
    }
}

TEST(ZelFft2d, ForwardOfOnesIsOneSpike) {
    zel::Fft2d fft;
    const ComplexPlane spectrum = fft.Forward(ComplexPlane(6, 10, Complex(1.0f, 0.0f)));
    // Forward does not scale: 6 x 10 ones add up to 60 in the first bin. Inverse therefore has to
    // divide by the number of samples for the round trip above to hold.
    EXPECT_EQ(spectrum.at(0, 0), Complex(60.0f, 0.0f));
    for (size_t i = 1; i < spectrum.size(); ++i) EXPECT_LT(std::abs(spectrum.data()[i]), 1e-5f) << i;
    EXPECT_TRUE(fft.Forward(ComplexPlane(0, 5)).empty());
}

// The second Forward of a 12 x 20 plane reuses its plan, Inverse needs one of its own, and 20 x 12
// counts as a new size, giving 1, 2 and 3. A thread count of 0 is raised to 1.
TEST(ZelFft2d, PlansAreCachedPerSizeAndDirection) {
    zel::Fft2d fft;
    const ComplexPlane p = noise(12, 20, 3);
    fft.Forward(p);
    fft.Forward(p);
    EXPECT_EQ(fft.CachedPlanCount(), 1u);
    fft.Inverse(p);
    EXPECT_EQ(fft.CachedPlanCount(), 2u);
    fft.Forward(noise(20, 12, 4));
    EXPECT_EQ(fft.CachedPlanCount(), 3u);
    fft.SetThreadCount(0);
    EXPECT_EQ(fft.ThreadCount(), 1);
}

// The band-limited pair agrees with the full transforms on a spectrum kept only near column 0:
// even and odd sizes, a band of one column, a narrow one and one wider than the plane.
TEST(ZelFft2d, LowBandTransformsMatchTheFullOnes) {
    struct Case {
        int32_t rows, cols, band, firstRow, rowCount;
    };
    const Case cases[] = {{8, 16, 0, 0, 8}, {9, 13, 2, 1, 7}, {12, 21, 5, 2, 8}, {10, 30, 20, 0, 10}, {7, 7, 3, 3, 1}};
    zel::Fft2d fft;
    uint32_t seed = 40;
    for (const Case& c : cases) {
        const ComplexPlane p = noise(c.rows, c.cols, seed++);
        ComplexPlane full = fft.Forward(p);
        ComplexPlane picture = p;
        // The band comes back transposed: each of its rows is one kept column of the full
        // spectrum, which is why its height is compared with the number of columns.
        ComplexPlane band = fft.ForwardLowBand(picture, c.band);
        ASSERT_EQ(band.height(), zel::BandColumns(c.band, c.cols));
        ComplexPlane kept(c.rows, c.cols);
        for (int32_t j = 0; j < band.height(); ++j) {
            const int32_t x = zel::BandColumn(j, c.band, c.cols);
            // BandIndex must undo BandColumn, or the forward and inverse sides would disagree
            // about where a column is stored.
            EXPECT_EQ(zel::BandIndex(x, c.band, c.cols), j);
            for (int32_t y = 0; y < c.rows; ++y) kept.at(y, x) = full.at(y, x);
        }
        ComplexPlane transposedBack(c.rows, c.cols);
        for (int32_t j = 0; j < band.height(); ++j)
            for (int32_t y = 0; y < c.rows; ++y) transposedBack.at(y, zel::BandColumn(j, c.band, c.cols)) = band.at(j, y);
        EXPECT_LT(relativeError(kept, transposedBack), 1e-6) << c.rows << "x" << c.cols << " band " << c.band;
        const ComplexPlane expected = fft.Inverse(kept);
        // InverseLowBand fills only the rows asked for. In the 9 x 13 case that is 7 rows starting
        // at row 1, matched below with rows 1 to 7 of the full inverse.
        ComplexPlane out(c.rowCount, c.cols);
        fft.InverseLowBand(band, c.firstRow, out);
        // InverseLowBand leaves its result unscaled, unlike Inverse, so the test divides by the
        // size of the whole plane and not of the rows produced: 252 for 12 x 21.
        const float scale = 1.0f / static_cast<float>(c.rows * c.cols);
        ComplexPlane want(c.rowCount, c.cols);
        for (int32_t y = 0; y < c.rowCount; ++y)
            for (int32_t x = 0; x < c.cols; ++x) {
                out.at(y, x) *= scale;
                want.at(y, x) = expected.at(c.firstRow + y, x);
            }
        EXPECT_LT(relativeError(want, out), 1e-5) << c.rows << "x" << c.cols << " band " << c.band;
    }
}

// Several engines plan, run and destroy their plans at once; the planning lock keeps FFTW's
// planner to one thread (a data race here shows under ThreadSanitizer).
TEST(ZelFft2d, ConcurrentPlanningIsSafe) {
    constexpr int kThreads = 4;
    // Starts at 1.0, far above the limit, so a slot that no thread filled fails the test.
    std::vector<double> errors(kThreads, 1.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while threads run. Each
        // thread writes only its own slot, so the vector needs no lock.
        threads.emplace_back([t, &errors] {
            double worst = 0.0;
            for (int round = 0; round < 3; ++round) {
                // A new object each round starts with an empty cache, so planning happens again: 7
                // sizes in 2 directions over 3 rounds make 42 plans per thread.
                zel::Fft2d fft;
                for (int32_t size = 5; size < 12; ++size) {
                    const ComplexPlane p = noise(size + t, size * 2 + round, static_cast<uint32_t>(t * 100 + size));
                    worst = std::max(worst, relativeError(p, fft.Inverse(fft.Forward(p))));
                }
            }
            errors[t] = worst;
        });
    }
    // All threads must be joined before the errors are read.
    for (std::thread& thread : threads) thread.join();
    for (double e : errors) EXPECT_LT(e, 1e-6);
}

}  // namespace
