#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pal_fixture.h"

namespace {

// The planes' written windows are poisoned with NaN before each decode: a sample a decoder claims
// but does not write stays NaN, and the output conversion would read it.
class WrittenWindow : public ::testing::Test {
protected:
    void SetUp() override { tsr::output::setUnwrittenPoison(true); }
    void TearDown() override { tsr::output::setUnwrittenPoison(false); }
};

size_t nanCount(const std::vector<double>& plane) {
    size_t count = 0;
    for (double sample : plane) count += std::isnan(sample) ? 1 : 0;
    return count;
}

TEST_F(WrittenWindow, DecodersWriteEverySampleTheyClaim) {
    struct Case {
        int32_t kind;
        tsr::decoders::registry::OptionMaps maps;
    };
    tsr::decoders::registry::OptionMaps noiseReduced;
    noiseReduced.reals["luma_nr_level"] = 3.0;
    const Case cases[] = {{TSR_DEC_MONO, {}},         {TSR_DEC_MONO, noiseReduced},
                          {TSR_DEC_PAL2D, {}},        {TSR_DEC_PAL2D, noiseReduced},
                          {TSR_DEC_TRANSFORM2D, {}},  {TSR_DEC_TRANSFORM3D, noiseReduced}};
    const tsr::synth::Capture& capture = tsr::test::palCapture(tsr::synth::Pattern::Moving);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto decoder = tsr::test::palDecoder(c.kind, capture.metadata.getVideoParameters(), c.maps);
        ASSERT_TRUE(decoder);
        // Twice through the same frames: the second decode reuses planes that held a picture.
        for (int32_t first : {2, 3}) {
            const std::vector<tsr::output::ComponentFrame> frames = tsr::test::decodeFrames(*decoder, capture, first, 2);
            for (const tsr::output::ComponentFrame& frame : frames) {
                EXPECT_EQ(nanCount(frame.y), 0u);
                EXPECT_EQ(nanCount(frame.u), 0u);
                EXPECT_EQ(nanCount(frame.v), 0u);
            }
        }
    }
}

}  // namespace
