#include "dropout/luma_filters.h"

#include <algorithm>

namespace tsr::dropout {

void Filters::palLumaFirFilter(std::span<uint16_t> line) { lumaFirFilter(line, palLumaFilterCoeffs); }

void Filters::ntscLumaFirFilter(std::span<uint16_t> line) {
    lumaFirFilter(line, ntscLumaFilterCoeffs);
}

void Filters::palMLumaFirFilter(std::span<uint16_t> line) { ntscLumaFirFilter(line); }

void Filters::lumaFirFilter(std::span<uint16_t> line, const LumaFilterCoeffs& coeffs) {
    // Each output is written two samples late, once no later output reads its input any more.
    const auto width = static_cast<int32_t>(line.size());
    uint16_t pending[2] = {0, 0};
    for (int32_t i = 0; i < width; ++i) {
        const uint16_t value = lumaFirAt(line.data(), width, i, coeffs);
        if (i >= 2) line[i - 2] = pending[i % 2];
        pending[i % 2] = value;
    }
    for (int32_t i = std::max(0, width - 2); i < width; ++i) line[i] = pending[i % 2];
}

}  // namespace tsr::dropout
