#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ntsc_fixture.h"

namespace tsr::test {
namespace {

using decoders::registry::OptionMaps;

// The planes' written windows are poisoned with NaN before each decode: a sample the comb claims
// but does not write stays NaN, and the output conversion would read it.
class CombWrittenWindow : public ::testing::Test {
protected:
    void SetUp() override { output::setUnwrittenPoison(true); }
    void TearDown() override { output::setUnwrittenPoison(false); }
};

size_t nanCount(const std::vector<double>& plane) {
    size_t count = 0;
    for (double sample : plane) count += std::isnan(sample) ? 1 : 0;
    return count;
}

TEST_F(CombWrittenWindow, EveryKindWritesEverySampleItClaims) {
    struct Case {
        int32_t kind;
        OptionMaps maps;
    };
    OptionMaps locked;
    locked.booleans["phase_compensation"] = true;
    OptionMaps noiseReduced;
    noiseReduced.reals["luma_nr_level"] = 3.0;
    noiseReduced.reals["chroma_nr_level"] = 2.0;
    OptionMaps map;
    map.booleans["comb_show_map"] = true;
    // "nntransform3d" without a model runs the comb's own row stages, which is what is checked.
    const Case cases[] = {
        {TSR_DEC_NTSC1D, {}},          {TSR_DEC_NTSC1D, locked},        {TSR_DEC_NTSC2D, {}},
        {TSR_DEC_NTSC2D, noiseReduced}, {TSR_DEC_NTSC3D, {}},            {TSR_DEC_NTSC3D, locked},
        {TSR_DEC_NTSC3D, map},         {TSR_DEC_NTSC3D_NOADAPT, noiseReduced}, {TSR_DEC_NNTRANSFORM3D, {}},
    };
    const SynthNtsc clip(synth::Pattern::Moving, 5);
    SynthCaptureSource source(clip.capture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(c.kind, c.maps);
        ASSERT_NE(decoder, nullptr);
        ASSERT_TRUE(decoder->configure(clip.params()));
        std::vector<decoders::SourceField> fields;
        std::vector<output::ComponentFrame> frames;
        // Twice into the same frames: the second decode reuses planes that held a picture.
        for (int32_t first : {2, 3}) {
            int32_t start = 0;
            int32_t end = 0;
            decoders::SourceField::loadFields(source, clip.capture().metadata, first, 2, decoder->getLookBehind(),
                                              decoder->getLookAhead(), fields, start, end);
            decoder->decodeFrames(fields, start, end, frames);
            ASSERT_EQ(frames.size(), 2u);
            for (const output::ComponentFrame& frame : frames) {
                EXPECT_EQ(nanCount(frame.y), 0u);
                EXPECT_EQ(nanCount(frame.u), 0u);
                EXPECT_EQ(nanCount(frame.v), 0u);
            }
        }
    }
}

}  // namespace
}  // namespace tsr::test
