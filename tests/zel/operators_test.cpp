/*
 * Checks the difference operators, their transposes, the weighted forms, the box blur and the
 * reductions on small planes of seeded random values. The operator tests compare each output
 * sample with a difference written out by hand, then tie each forward operator to its transpose
 * through inner products. The blur is compared with a direct sum over its window. The last test
 * feeds operator and blur results into the reductions and repeats the run with another OpenMP
 * thread count, a setting that outlives the test unless it is put back.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "engine/box_blur.h"
#include "engine/operators.h"
#include "engine/reductions.h"

namespace {

using zel::BasicPlane;
using zel::Complex;
using zel::ComplexPlane;
using zel::FloatPlane;

// The same seed and size repeat the same values within a build, so a failure can be reproduced. A
// complex sample takes two draws from the generator, a real one takes one.
template <typename T>
BasicPlane<T> randomPlane(int32_t h, int32_t w, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    BasicPlane<T> plane(h, w);
    for (size_t i = 0; i < plane.size(); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            plane.data()[i] = value(rng);
        } else {
            plane.data()[i] = Complex(value(rng), value(rng));
        }
    }
    return plane;
}

// One name for both element types lets checkAllPairs stay a single template.
double inner(const FloatPlane& a, const FloatPlane& b) { return zel::DotRealPlane(a, b); }
double inner(const ComplexPlane& a, const ComplexPlane& b) { return zel::DotReal(a, b); }

template <typename T>
using Op = std::function<void(const BasicPlane<T>&, BasicPlane<T>&)>;

// A forward difference, its transpose, and the neighbour it reaches: (dy, dx).
template <typename T>
struct Pair {
    std::string name;
    Op<T> forward;
    Op<T> transpose;
    int dy;
    int dx;
};

// The diagonal pairs join only for complex planes. D2 reaches down and to the left, hence its dx
// of -1.
template <typename T>
std::vector<Pair<T>> pairsOf() {
    std::vector<Pair<T>> pairs = {
        {"Dx", zel::DxInto<T>, zel::DxTInto<T>, 0, 1},
        {"Dy", zel::DyInto<T>, zel::DyTInto<T>, 1, 0},
    };
    if constexpr (std::is_same_v<T, Complex>) {
        pairs.push_back({"D1", zel::D1Into<T>, zel::D1TInto<T>, 1, 1});
        pairs.push_back({"D2", zel::D2Into<T>, zel::D2TInto<T>, 1, -1});
    }
    return pairs;
}

// Sizes with a single row or column leave some operators without any neighbour: at 6x1, Dx must
// return all zeros and so must its transpose.
constexpr std::pair<int32_t, int32_t> kSizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {5, 7}, {8, 6}, {9, 13}, {16, 31}};

template <typename T>
void checkAllPairs() {
    uint32_t seed = 1;
    for (const Pair<T>& pair : pairsOf<T>()) {
        for (const auto& [h, w] : kSizes) {
            SCOPED_TRACE(pair.name + " " + std::to_string(h) + "x" + std::to_string(w));
            const BasicPlane<T> a = randomPlane<T>(h, w, seed++);
            const BasicPlane<T> b = randomPlane<T>(h, w, seed++);
            BasicPlane<T> da(h, w, T(7.0f));  // stale contents must be overwritten
            BasicPlane<T> dtb(h, w, T(7.0f));
            pair.forward(a, da);
            pair.transpose(b, dtb);
            // Each output is the difference where the neighbour exists and exactly 0 elsewhere.
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    // For D2 the column x = 0 has no neighbour, since x - 1 is negative, while for
                    // Dx it is the last column that has none.
                    const bool inside = y + pair.dy < h && x + pair.dx >= 0 && x + pair.dx < w;
                    const T expected = inside ? a.at(y + pair.dy, x + pair.dx) - a.at(y, x) : T{};
                    ASSERT_EQ(da.at(y, x), expected) << y << "," << x;
                }
            }
            // The transpose is defined by <Da, b> = <a, D'b> for any a and b, so independent
            // random planes test it without writing its formula out.
            const double lhs = inner(da, b);
            const double rhs = inner(a, dtb);
            // The tolerance grows with the result but never falls below 1e-5: an inner product of
            // 99 may differ by 0.001.
            EXPECT_NEAR(lhs, rhs, 1e-5 * (1.0 + std::abs(lhs))) << lhs << " vs " << rhs;
        }
    }
}

TEST(ZelOperators, EveryPairIsAnExactAdjoint) {
    checkAllPairs<float>();
    checkAllPairs<Complex>();
}

TEST(ZelOperators, OneColumnAndOneRowGiveZeros) {
    const FloatPlane column = randomPlane<float>(5, 1, 3);
    const FloatPlane row = randomPlane<float>(1, 5, 4);
    FloatPlane out(5, 1);
    zel::DxTInto(column, out);
    // Sums of squares cannot cancel, so a total of exactly 0 means that both planes are zero
    // throughout.
    EXPECT_EQ(zel::SumSq(zel::Dx(column)) + zel::SumSq(out), 0.0);
    FloatPlane rowOut(1, 5);
    zel::DyTInto(row, rowOut);
    EXPECT_EQ(zel::SumSq(zel::Dy(row)) + zel::SumSq(rowOut), 0.0);
}

TEST(ZelOperators, WeightedFormsScaleThePlainDifference) {
    const ComplexPlane c = randomPlane<Complex>(7, 9, 5);
    const FloatPlane w = randomPlane<float>(7, 9, 6);
    // Both arrays must keep the same order, because k pairs each plain operator with its weighted
    // form.
    const std::function<void(const ComplexPlane&, ComplexPlane&)> plain[] = {
        zel::DxInto<Complex>, zel::DyInto<Complex>, zel::D1Into<Complex>, zel::D2Into<Complex>};
    const std::function<void(const ComplexPlane&, const FloatPlane&, ComplexPlane&)> weighted[] = {
        zel::DxWeightedInto<Complex>, zel::DyWeightedInto<Complex>, zel::D1WeightedInto<Complex>,
        zel::D2WeightedInto<Complex>};
    for (int k = 0; k < 4; ++k) {
        ComplexPlane d(7, 9);
        ComplexPlane wd(7, 9);
        plain[k](c, d);
        weighted[k](c, w, wd);
        for (size_t i = 0; i < d.size(); ++i) EXPECT_EQ(wd.data()[i], w.data()[i] * d.data()[i]) << k;
    }
    const FloatPlane f = randomPlane<float>(7, 9, 7);
    FloatPlane wf(7, 9);
    zel::DyWeightedInto(f, w, wf);
    const FloatPlane df = zel::Dy(f);
    for (size_t i = 0; i < df.size(); ++i) EXPECT_EQ(wf.data()[i], w.data()[i] * df.data()[i]);
}

TEST(ZelOperators, BoxBlurAttenuatesBordersAsZeroPadding) {
    const FloatPlane blurred = zel::BoxBlur(FloatPlane(20, 30, 1.0f), 3);
    EXPECT_NEAR(blurred.at(10, 15), 1.0f, 1e-6f);
    // Radius 3 gives a 7 x 7 window. At a corner 4 x 4 of its samples lie inside, but the divisor
    // stays 49; at the middle of the top edge it is 4 x 7 = 28 of 49, or 4/7.
    EXPECT_NEAR(blurred.at(0, 0), 16.0f / 49.0f, 1e-6f);
    EXPECT_NEAR(blurred.at(0, 15), 4.0f / 7.0f, 1e-6f);
    EXPECT_NEAR(blurred.at(19, 29), 16.0f / 49.0f, 1e-6f);
    // Against a direct sum on random planes: rows in groups and alone, radii beyond the picture.
    struct Case {
        int32_t h, w, r;
    };
    for (const Case c : {Case{9, 11, 2}, Case{5, 3, 4}, Case{6, 1, 3}, Case{13, 17, 3}}) {
        const FloatPlane a = randomPlane<float>(c.h, c.w, 8);
        const FloatPlane b = zel::BoxBlur(a, c.r);
        const double n = (2.0 * c.r + 1) * (2.0 * c.r + 1);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                double sum = 0.0;
                // Clamping the limits leaves out the samples beyond the border, which equals
                // adding zeros, while n still counts the whole window.
                for (int32_t v = std::max(0, y - c.r); v <= std::min(c.h - 1, y + c.r); ++v)
                    for (int32_t u = std::max(0, x - c.r); u <= std::min(c.w - 1, x + c.r); ++u) sum += a.at(v, u);
                EXPECT_NEAR(b.at(y, x), sum / n, 1e-5) << c.h << "x" << c.w << " r " << c.r << " at " << y << "," << x;
            }
        }
    }
}

// Partial sums run over fixed blocks, so the thread count changes no bit of a reduction.
TEST(ZelOperators, ReductionsAndOperatorsDoNotDependOnTheThreadCount) {
    const ComplexPlane a = randomPlane<Complex>(301, 457, 9);
    const ComplexPlane b = randomPlane<Complex>(301, 457, 10);
    const FloatPlane f = randomPlane<float>(301, 457, 11);
    auto run = [&](int threads) {
        omp_set_num_threads(threads);
        ComplexPlane d(301, 457);
        zel::DxTInto(a, d);
        const FloatPlane blurred = zel::BoxBlur(f, 3);
        // The sums take in the transpose's and the blur's outputs, so a thread-dependent sample
        // there can show up here too.
        return std::make_tuple(zel::DotReal(d, b), zel::SumAbs2(a), zel::SumSq(blurred), zel::DotRealPlane(f, blurred));
    };
    const auto one = run(1);
    const auto two = run(2);
    omp_set_num_threads(omp_get_num_procs());
    // The tuples are compared without a tolerance, since even a changed order of additions could
    // alter the last bits.
    EXPECT_EQ(one, two);
}

}  // namespace
