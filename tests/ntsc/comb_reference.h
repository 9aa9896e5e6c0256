#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tsr::test {

// The 2-D chroma of sample h written straight from its definition: each neighbouring line
// weighted by how alike it looks, one dropped when the other is three times as alike, and both
// used when neither looks alike but they agree with each other.
inline double referenceChroma2D(const double* prev, const double* cur, const double* next, int32_t h, double range) {
    const auto similarity = [&](const double* other) {
        const double k = std::fabs(std::fabs(cur[h]) - std::fabs(other[h])) +
                         std::fabs(std::fabs(cur[h - 1]) - std::fabs(other[h - 1])) -
                         0.1 * (std::fabs(cur[h]) + std::fabs(other[h - 1]));
        return std::clamp(1.0 - k * (1.0 / range), 0.0, 1.0);  // as the kernel rounds
    };
    double kp = similarity(prev);
    double kn = similarity(next);
    double sc = 1.0;
    if (kp > 0.0 || kn > 0.0) {
        if (kn > 3.0 * kp) {
            kp = 0.0;
        } else if (kp > 3.0 * kn) {
            kn = 0.0;
        }
        sc = std::max(2.0 / (kn + kp), 1.0);
    } else if (std::fabs(std::fabs(prev[h]) - std::fabs(next[h])) - std::fabs((next[h] + prev[h]) * 0.2) <= 0.0) {
        kp = 1.0;
        kn = 1.0;
    }
    return ((cur[h] - prev[h]) * kp * sc + (cur[h] - next[h]) * kn * sc) / 4.0;
}

}  // namespace tsr::test
