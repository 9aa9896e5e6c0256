#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "decoders/chroma_filters.h"
#include "decoders/luma_noise_reduction.h"

namespace {

using tsr::decoders::filter::c_nrc;
using tsr::decoders::filter::f_nrpal;

// The textbook form: an N-entry history fed from start, outputs kept at the fed index in a
// buffer of end + delay zeros, then cored and subtracted delay samples later.
template <size_t N>
void referenceNoiseReduction(const std::array<double, N>& taps, std::vector<double>& row, int32_t start, int32_t end,
                             double threshold) {
    constexpr int32_t delay = static_cast<int32_t>(N - 1) / 2;
    std::vector<double> buffer(static_cast<size_t>(end) + delay, 0.0);
    std::array<double, N> history{};
    for (int32_t h = start; h < end; ++h) {
        for (size_t k = N - 1; k > 0; --k) history[k] = history[k - 1];
        history[0] = row[h];
        double sum = 0.0;
        for (size_t k = 0; k < N; ++k) sum += taps[k] * history[k];
        buffer[h] = sum;
    }
    for (int32_t h = start; h < end; ++h) {
        double a = buffer[h + delay];
        if (std::fabs(a) > threshold) a = a > 0 ? threshold : -threshold;
        row[h] -= a;
    }
}

// The blocked kernel must agree exactly with the textbook form, whatever the width and offset.
template <size_t N>
void expectReferenceOnRandomRows(const std::array<double, N>& taps, double threshold) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> sample(0.0, 65535.0);
    std::vector<double> scratch;
    for (int32_t width : {0, 1, 8, 9, 12, 13, 15, 16, 17, 31, 33, 100, 923}) {
        for (int32_t start : {0, 3, 185}) {
            SCOPED_TRACE(testing::Message() << N << " taps, width " << width << " start " << start);
            std::vector<double> row(static_cast<size_t>(start + width + 5));
            for (double& v : row) v = sample(random);
            std::vector<double> expected = row;
            referenceNoiseReduction(taps, expected, start, start + width, threshold);
            tsr::decoders::filter::coredHighPassSubtract(taps, row.data(), start, start + width, threshold, scratch);
            ASSERT_EQ(row, expected);
        }
    }
}

TEST(CoredHighPass, LumaFilterMatchesTheReferenceOnRandomRows) { expectReferenceOnRandomRows(f_nrpal, 300.0); }

TEST(CoredHighPass, ChromaFilterMatchesTheReferenceOnRandomRows) { expectReferenceOnRandomRows(c_nrc, 300.0); }

}  // namespace
