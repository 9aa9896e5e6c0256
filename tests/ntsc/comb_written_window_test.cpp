/*
 * Runs comb decoders under several option sets over a moving synthetic clip and checks that the
 * frames they return contain no sample left unwritten. Each case builds and configures one
 * decoder, then decodes two overlapping pairs of frames with it into the same vector, and
 * expectNoPoison inspects the result after each pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ntsc_fixture.h"
#include "unwritten_poison.h"

namespace tsr::test {
namespace {

using decoders::registry::OptionMaps;

using CombWrittenWindow = UnwrittenPoison;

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
    // Five frames give each decoded pair a neighbour on both sides: counting from 1, the first
    // pass decodes frames 2 and 3, the second 3 and 4.
    const SynthNtsc clip(synth::Pattern::Moving, 5);
    SynthCaptureSource source(clip.capture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(c.kind, c.maps);
        ASSERT_NE(decoder, nullptr);
        ASSERT_TRUE(decoder->configure(clip.params()));
        std::vector<decoders::SourceField> fields;
        // Has to outlive the pass loop; declared inside it, the vector would be empty at each
        // decode.
        std::vector<output::ComponentFrame> frames;
        // Twice into the same frames: the second decode reuses planes that held a picture.
        for (int32_t first : {2, 3}) {
            int32_t start = 0;
            int32_t end = 0;
            decoders::SourceField::loadFields(source, clip.capture().metadata, first, 2, decoder->getLookBehind(),
                                              decoder->getLookAhead(), fields, start, end);
            decoder->decodeFrames(fields, start, end, frames);
            ASSERT_EQ(frames.size(), 2u);
            expectNoPoison(frames);
        }
    }
}

}  // namespace
}  // namespace tsr::test
