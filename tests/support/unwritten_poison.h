#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "output/component_frame.h"

namespace tsr::test {

// The planes' written windows are poisoned with NaN before each decode: a sample a decoder claims
// but does not write stays NaN, and the output conversion would read it.
class UnwrittenPoison : public ::testing::Test {
protected:
    void SetUp() override { output::setUnwrittenPoison(true); }
    void TearDown() override { output::setUnwrittenPoison(false); }
};

inline size_t nanCount(const std::vector<double>& plane) {
    size_t count = 0;
    for (double sample : plane) count += std::isnan(sample) ? 1 : 0;
    return count;
}

// Every plane of every frame is free of poison.
inline void expectNoPoison(const std::vector<output::ComponentFrame>& frames) {
    for (const output::ComponentFrame& frame : frames) {
        EXPECT_EQ(nanCount(frame.y), 0u);
        EXPECT_EQ(nanCount(frame.u), 0u);
        EXPECT_EQ(nanCount(frame.v), 0u);
    }
}

}  // namespace tsr::test
