#pragma once
#include <vector>

namespace zel {

// Median; the mean of the two middle values for an even count, 0 when empty.
float MedianOf(std::vector<float> values);

// The element at index size / 2 after partial sorting (the upper middle of an even count); the
// values must not be empty.
float UpperMedian(std::vector<float> values);

}  // namespace zel
