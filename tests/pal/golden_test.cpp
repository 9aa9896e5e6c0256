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
    const Case cases[] = {
        {"bars", tsr::synth::Pattern::Bars, nullptr, 0.0,
         9875717096300345961ull, 3201144116219471510ull, 16984949625062002923ull},
        {"moving", tsr::synth::Pattern::Moving, nullptr, 0.0,
         15788480891954386487ull, 7628023497872320137ull, 8300620903711729739ull},
        {"moving, luma noise reduction", tsr::synth::Pattern::Moving, "luma_nr_level", 2.5,
         13031169433377320106ull, 7628023497872320137ull, 8300620903711729739ull},
        {"zone plate, chroma phase", tsr::synth::Pattern::ZonePlate, "chroma_phase_deg", 20.0,
         1317609688905508601ull, 16985041311098671737ull, 4324438562536277101ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsr::decoders::registry::OptionMaps maps;
        if (c.option) maps.reals[c.option] = c.value;
        const tsr::output::ComponentFrame frame =
            tsr::test::decodeOne(TSR_DEC_PAL2D, tsr::test::palCapture(c.pattern), maps);
        EXPECT_EQ(tsr::test::checksum(frame.y), c.y);
        EXPECT_EQ(tsr::test::checksum(frame.u), c.u);
        EXPECT_EQ(tsr::test::checksum(frame.v), c.v);
    }
}

}  // namespace
