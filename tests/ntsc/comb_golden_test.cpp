// Golden checksums of the NTSC decoders' output: any change of arithmetic, however small, shows.
// A change that is meant must say why in its commit and update the value here.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decode_fixtures.h"
#include "ntsc_fixture.h"
#include "tessaro/tessaro.h"

namespace tsr {
namespace {

using decoders::registry::OptionMaps;

// The active window of all three planes, the only samples the comb writes.
std::vector<double> activeWindow(const output::ComponentFrame& frame, const metadata::VideoParameters& p) {
    // Samples are laid out plane by plane, y, u, v, and row by row within each. The stored
    // checksums are taken over this sequence, so a different order here would call for new values.
    std::vector<double> out;
    for (const auto* plane : {&frame.y, &frame.u, &frame.v}) {
        // The last line belongs to the window, while the sample at activeVideoEnd does not.
        for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
            const double* line = plane->data() + static_cast<size_t>(row) * frame.width;
            out.insert(out.end(), line + p.activeVideoStart, line + p.activeVideoEnd);
        }
    }
    return out;
}

// Built on first use and then shared by all tests here; being const, it cannot carry changes from
// one test to another.
const test::SynthNtsc& movingClip() {
    static const test::SynthNtsc clip(synth::Pattern::Moving, 4);
    return clip;
}

struct GoldenCase {
    std::string name;
    int32_t kind;
    OptionMaps options;
    uint64_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class CombGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CombGoldenTest, OutputIsUnchanged) {
    const GoldenCase& c = GetParam();
    // Frame 1 of four has a real neighbour on both sides, which the 3-D kinds compare with.
    const output::ComponentFrame frame = movingClip().decode(c.kind, 1, c.options);
    EXPECT_EQ(test::checksum(activeWindow(frame, movingClip().params())), c.expected);
}

// Fills one map and leaves the others empty, so a case sets nothing beyond the options it lists.
OptionMaps booleans(decltype(OptionMaps::booleans) values) {
    OptionMaps maps;
    maps.booleans = std::move(values);
    return maps;
}

OptionMaps reals(decltype(OptionMaps::reals) values) {
    OptionMaps maps;
    maps.reals = std::move(values);
    return maps;
}

// An option case differs from the plain case of its kind only by the listed options. If it fails
// while the plain one passes, the change lies in what those options affect.
INSTANTIATE_TEST_SUITE_P(
    DecodersAndOptions, CombGoldenTest,
    ::testing::Values(
        GoldenCase{"ntsc1d", TSR_DEC_NTSC1D, {}, 3815468549925734712ull},
        GoldenCase{"ntsc1d_phase_compensation", TSR_DEC_NTSC1D, booleans({{"phase_compensation", true}}), 4707502660332072454ull},
        GoldenCase{"ntsc2d", TSR_DEC_NTSC2D, {}, 12593255087812294916ull},
        GoldenCase{"ntsc2d_phase_compensation", TSR_DEC_NTSC2D, booleans({{"phase_compensation", true}}), 460764240942636342ull},
        GoldenCase{"ntsc2d_noise_reduction", TSR_DEC_NTSC2D,
                   reals({{"chroma_nr_level", 3.0}, {"luma_nr_level", 2.0}}), 1146272629284890469ull},
        GoldenCase{"ntsc3d", TSR_DEC_NTSC3D, {}, 14059765613339676697ull},
        GoldenCase{"ntsc3d_phase_compensation", TSR_DEC_NTSC3D, booleans({{"phase_compensation", true}}), 15745556196772106828ull},
        GoldenCase{"ntsc3d_thresholds_gain_phase", TSR_DEC_NTSC3D,
                   reals({{"comb_adapt_threshold", 0.5},
                          {"comb_chroma_weight", 2.0},
                          {"chroma_gain", 1.5},
                          {"chroma_phase_deg", 10.0}}),
                   12463742970063422224ull},
        GoldenCase{"ntsc3d_map", TSR_DEC_NTSC3D, booleans({{"comb_show_map", true}}), 7463330035376363811ull},
        GoldenCase{"ntsc3dnoadapt", TSR_DEC_NTSC3D_NOADAPT, {}, 879144138249940555ull}),
    [](const auto& info) { return info.param.name; });

// A decoder that goes through a capture in order keeps the frames its last call loaded; frames
// decoded that way, and after a jump back, equal those of a fresh decoder.
TEST(CombInOrder, FramesEqualThoseOfFreshDecoders) {
    const test::SynthNtsc& clip = movingClip();
    // One kind without look-behind and one that needs a frame on each side.
    for (int32_t kind : {TSR_DEC_NTSC2D, TSR_DEC_NTSC3D}) {
        std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(kind, {});
        ASSERT_TRUE(decoder && decoder->configure(clip.params()));
        const int32_t behind = decoder->getLookBehind();
        std::vector<output::ComponentFrame> frames;
        // Runs forward through the clip, jumps back from 3 to 1, repeats 1 and goes forward again,
        // so kept frames are met in order, out of order and unchanged.
        for (int frame : {0, 1, 2, 3, 1, 1, 2}) {
            const std::vector<decoders::SourceField> fields = clip.fields(frame, behind, decoder->getLookAhead());
            // The range counts fields, two to a frame, past those of the look-behind: 0 to 2 for
            // the 2-D kind, 2 to 4 of six for the 3-D kind. The end is exclusive.
            decoder->decodeFrames(fields, 2 * behind, 2 * behind + 2, frames);
            const output::ComponentFrame fresh = clip.decode(kind, frame);
            // Exact equality: reusing loaded frames may not alter even the last bit.
            EXPECT_EQ(activeWindow(frames.at(0), clip.params()), activeWindow(fresh, clip.params()))
                << "kind " << kind << " frame " << frame;
        }
    }
}

}  // namespace
}  // namespace tsr
