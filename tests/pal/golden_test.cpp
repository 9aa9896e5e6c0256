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
         14465646571297313480ull, 16361078395435109559ull, 1639065663317248856ull},
        {"moving", tsr::synth::Pattern::Moving, nullptr, 0.0,
         11870642670175341610ull, 12564626567072862106ull, 197599966462180779ull},
        {"moving, luma noise reduction", tsr::synth::Pattern::Moving, "luma_nr_level", 2.5,
         18194470918374341976ull, 12564626567072862106ull, 197599966462180779ull},
        {"zone plate, chroma phase", tsr::synth::Pattern::ZonePlate, "chroma_phase_deg", 20.0,
         10971800955488491239ull, 9207068116321133243ull, 1605574651415499024ull},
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
