/*
 * Pins the PAL line decoder's output bit for bit. Each case decodes one frame of a synthetic
 * capture, with at most one option set, and compares a checksum per plane with a stored value.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "decode_fixtures.h"
#include "pal_fixture.h"

namespace {

// The line decoder has no FFT and no contracted arithmetic: every build must give these bits.
// A change here needs its reason in the commit.
TEST(PalGolden, LineDecoderChecksums) {
    struct Case {
        const char* name;
        tsr::synth::Pattern pattern;
        const char* option;
        double value;
        uint64_t y, u, v;
    };
    // The two moving cases share their u and v checksums, because luma noise reduction must leave
    // the colour planes untouched; only y differs.
    const Case cases[] = {
        {"bars", tsr::synth::Pattern::Bars, nullptr, 0.0,
         14005757261348237294ull, 11468456087933455186ull, 250287187044184419ull},
        {"moving", tsr::synth::Pattern::Moving, nullptr, 0.0,
         3249202927852706939ull, 13974288396003871593ull, 16521953120612286518ull},
        {"moving, luma noise reduction", tsr::synth::Pattern::Moving, "luma_nr_level", 2.5,
         7173215910709675970ull, 13974288396003871593ull, 16521953120612286518ull},
        {"zone plate, chroma phase", tsr::synth::Pattern::ZonePlate, "chroma_phase_deg", 20.0,
         6383443464599720756ull, 4605276436156250799ull, 14209218463843438511ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsr::decoders::registry::OptionMaps maps;
        // A null option leaves the map empty, so the decoder runs with its defaults.
        if (c.option) maps.reals[c.option] = c.value;
        const tsr::output::ComponentFrame frame =
            tsr::test::decodeOne(TSR_DEC_PAL2D, tsr::test::palCapture(c.pattern), maps);
        EXPECT_EQ(tsr::test::checksum(frame.y), c.y);
        EXPECT_EQ(tsr::test::checksum(frame.u), c.u);
        EXPECT_EQ(tsr::test::checksum(frame.v), c.v);
    }
}

}  // namespace
