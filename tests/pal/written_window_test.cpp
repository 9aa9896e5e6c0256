/*
 * Runs four kinds of PAL decoder over a moving capture and checks that the samples they hand back
 * were really written, with no poison value left showing. Each case makes one decoder and decodes
 * with it twice.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pal_fixture.h"
#include "unwritten_poison.h"

namespace {

using WrittenWindow = tsr::test::UnwrittenPoison;

TEST_F(WrittenWindow, DecodersWriteEverySampleTheyClaim) {
    struct Case {
        int32_t kind;
        tsr::decoders::registry::OptionMaps maps;
    };
    tsr::decoders::registry::OptionMaps noiseReduced;
    // Mono and pal2d run with and without noise reduction, while transform2d runs only without it
    // and transform3d only with it.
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
            tsr::test::expectNoPoison(tsr::test::decodeFrames(*decoder, capture, first, 2));
        }
    }
}

}  // namespace
