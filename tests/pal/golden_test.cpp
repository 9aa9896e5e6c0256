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
         10660031420832741824ull, 7086129963958274673ull, 10493490547837247457ull},
        {"moving", tsr::synth::Pattern::Moving, nullptr, 0.0,
         12185368436557331374ull, 13728082597908828061ull, 11145998968189703364ull},
        {"moving, luma noise reduction", tsr::synth::Pattern::Moving, "luma_nr_level", 2.5,
         17160103257774305583ull, 13728082597908828061ull, 11145998968189703364ull},
        {"zone plate, chroma phase", tsr::synth::Pattern::ZonePlate, "chroma_phase_deg", 20.0,
         9928727975952442931ull, 8770497146147900892ull, 11731595726867252393ull},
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
