/*
 * Finds medians by partial selection on a by-value copy, so the caller's vector keeps its order.
 */
#include "engine/median.h"

#include <algorithm>

namespace zel {

float MedianOf(std::vector<float> values) {
    if (values.empty()) return 0.0f;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    const float upper = values[mid];
    if (values.size() % 2 == 1) return upper;
    // Everything before mid is now no larger than upper, so the maximum there is the lower middle
    // value.
    const float lower = *std::max_element(values.begin(), values.begin() + mid);
    return 0.5f * (lower + upper);
}

// Needs at least one value; {1, 2, 3, 4} gives 3.
float UpperMedian(std::vector<float> values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    return values[mid];
}

}  // namespace zel
