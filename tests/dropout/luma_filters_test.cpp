/*
 * Compares the in-place five-tap luma filters with a direct convolution on random lines, then
 * checks level and edge behaviour on flat lines with worked values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dropout/luma_filters.h"

namespace {

using namespace tsr::dropout;

// Straight from the definition: zero outside the line, truncation toward zero.
std::vector<uint16_t> reference(const std::vector<uint16_t>& in, const LumaFilterCoeffs& c) {
    const auto n = static_cast<int>(in.size());
    std::vector<uint16_t> out(in.size());
    // Reads from the input and writes to a separate output, so the two samples to the left are
    // still unfiltered when they are used.
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = -2; k <= 2; ++k)
            if (i + k >= 0 && i + k < n) sum += c[k + 2] * in[i + k];
        out[i] = static_cast<uint16_t>(sum);
    }
    return out;
}

TEST(LumaFilters, InPlaceMatchesDefinitionOnAnyWidth) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(0, 65535);
    using Filter = void (*)(std::span<uint16_t>);
    const std::pair<Filter, const LumaFilterCoeffs*> filters[] = {
        {Filters::palLumaFirFilter, &palLumaFilterCoeffs},
        {Filters::ntscLumaFirFilter, &ntscLumaFilterCoeffs},
        {Filters::palMLumaFirFilter, &ntscLumaFilterCoeffs}};
    for (const auto& [filter, coeffs] : filters) {
        // Widths below 5 cannot hold the full set of taps, and 0 is the empty line.
        for (int width : {0, 1, 2, 3, 4, 5, 6, 17, 910}) {
            SCOPED_TRACE(width);
            std::vector<uint16_t> line(width);
            for (auto& v : line) v = static_cast<uint16_t>(sample(rng));
            // Has to come before the filter call, which overwrites the line.
            const auto expected = reference(line, *coeffs);
            filter(line);
            EXPECT_EQ(line, expected);
        }
    }
}

TEST(LumaFilters, FlatLineKeepsItsLevelAwayFromTheEnds) {
    std::vector<uint16_t> line(9, 40000);
    Filters::palLumaFirFilter(line);
    EXPECT_EQ(line[4], 39999);  // the PAL taps sum to just under one
    // The first sample has no left neighbours, so the centre tap and the two right taps remain:
    // 40000 * 0.72756735 truncates to 29102.
    EXPECT_EQ(line[0], static_cast<uint16_t>(40000 * (0.45513461 + 0.23959832 + 0.03283437)));
    std::vector<uint16_t> white(9, 65535);
    Filters::ntscLumaFirFilter(white);
    // Truncation may cost one step; a sum that wrapped past 65535 would show up as a small value.
    EXPECT_GE(white[4], 65534);
}

}  // namespace
