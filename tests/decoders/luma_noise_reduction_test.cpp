#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "decoders/luma_noise_reduction.h"

namespace {

using tsr::decoders::filter::f_nrpal;

// The textbook form: a 25-entry history fed from start, outputs kept at the fed index in a
// buffer of end + 12 zeros, then cored and subtracted 12 samples later.
void referenceNoiseReduction(std::vector<double>& row, int32_t start, int32_t end, double threshold) {
    std::vector<double> buffer(static_cast<size_t>(end) + 12, 0.0);
    std::array<double, 25> history{};
    for (int32_t h = start; h < end; ++h) {
        for (size_t k = history.size() - 1; k > 0; --k) history[k] = history[k - 1];
        history[0] = row[h];
        double sum = 0.0;
        for (size_t k = 0; k < f_nrpal.size(); ++k) sum += f_nrpal[k] * history[k];
        buffer[h] = sum;
    }
    for (int32_t h = start; h < end; ++h) {
        double a = buffer[h + 12];
        if (std::fabs(a) > threshold) a = a > 0 ? threshold : -threshold;
        row[h] -= a;
    }
}

// The blocked kernel must agree exactly with the textbook form, whatever the width and offset.
TEST(LumaNoiseReduction, MatchesTheReferenceOnRandomRows) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> sample(0.0, 65535.0);
    std::vector<double> scratch;
    for (int32_t width : {0, 1, 12, 13, 15, 16, 17, 31, 33, 100, 923}) {
        for (int32_t start : {0, 3, 185}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " start " << start);
            std::vector<double> row(static_cast<size_t>(start + width + 5));
            for (double& v : row) v = sample(random);
            std::vector<double> expected = row;
            referenceNoiseReduction(expected, start, start + width, 300.0);
            tsr::decoders::filter::coredHighPassSubtract(f_nrpal, row.data(), start, start + width, 300.0, scratch);
            ASSERT_EQ(row, expected);
        }
    }
}

}  // namespace
