/*
 * Checks how the comb and the NTSC decoder around it take their settings; no picture is compared.
 * The first tests hand geometry and sample rate to updateConfiguration and look at the result, the
 * error text and the log. The later ones go through NtscDecoder, the registry or
 * combConfigurationFor, and check that system, decoder kind and option maps have the right effect.
 * A refusal shows as false plus tsr_last_error(), a doubtful rate as a logged warning, and
 * decoding before configuration as an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "decoders/comb.h"
#include "decoders/ntsc_decoder.h"
#include "decoders/registry.h"
#include "format/video_standards.h"
#include "tessaro/tessaro.h"

namespace tsr {
namespace {

using decoders::comb::Comb;
using decoders::comb::NtscDecoder;
using decoders::registry::OptionMaps;

// The geometry an NTSC TBC sidecar carries.
metadata::VideoParameters ntscParameters() {
    return format::makeVideoParameters(format::getVideoStandard(format::VideoStandard::NTSC), false,
                                       format::HorizontalAlignment::SYNC_START);
}

// Width and height are those of a field, while the messages speak of the frame: its height is
// twice the field height less one, so 263 gives 525 and 264 gives 527.
struct GeometryCase {
    const char* name;
    int32_t fieldWidth;
    int32_t fieldHeight;
    int32_t activeVideoStart;
    const char* error;  // null when accepted
};

class CombGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(CombGeometryTest, AcceptsOrRefusesWithTheExactMessage) {
    const GeometryCase& c = GetParam();
    metadata::VideoParameters p = ntscParameters();
    p.fieldWidth = c.fieldWidth;
    p.fieldHeight = c.fieldHeight;
    p.activeVideoStart = c.activeVideoStart;
    // Keeps the active window inside the row should a case use one shorter than the standard
    // window, so that only the values named by the case can cause a refusal.
    p.activeVideoEnd = std::min(p.activeVideoEnd, p.fieldWidth);
    Comb comb;
    const bool accepted = comb.updateConfiguration(p, Comb::Configuration{});
    EXPECT_EQ(accepted, c.error == nullptr);
    if (c.error) {
        EXPECT_STREQ(tsr_last_error(), c.error);
    }
}

// The cases sit on either side of each limit: 910 and 911, 525 and 527, 16 and 15. "widthFirst"
// breaks all three at once, with a frame height of 625 and a start of 10, and so fixes that the
// width is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Limits, CombGeometryTest,
    ::testing::Values(GeometryCase{"largest", 910, 263, 134, nullptr},
                      GeometryCase{"tooWide", 911, 263, 134, "Comb: frame width 911 exceeds the maximum of 910"},
                      GeometryCase{"tooTall", 910, 264, 134, "Comb: frame height 527 exceeds the maximum of 525"},
                      GeometryCase{"widthFirst", 1135, 313, 10, "Comb: frame width 1135 exceeds the maximum of 910"},
                      GeometryCase{"startTooEarly", 910, 263, 15, "Comb: activeVideoStart 15 must be at least 16"},
                      GeometryCase{"earliestStart", 910, 263, 16, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CombConfiguration, WarnsButAcceptsARateOtherThan4fsc) {
    metadata::VideoParameters p = ntscParameters();
    // NTSC's 4fsc is about 14.3 MHz, so this is nearly double.
    p.sampleRate = 28.0e6;
    // Has to exist before the update, or the warning would go by uncaptured.
    test::LogCapture log;
    Comb comb;
    EXPECT_TRUE(comb.updateConfiguration(p, Comb::Configuration{}));
    // Comparing the whole list also proves that the warning appears just once.
    EXPECT_EQ(log.find(TSR_LOG_WARN, "4fsc"),
              std::vector<std::string>{"Data is not in 4fsc sample rate, color decoding will not work properly!"});
}

TEST(CombConfiguration, DecodingBeforeConfigurationThrows) {
    Comb comb;
    std::vector<output::ComponentFrame> frames;
    // Even an empty field list and an empty range throw, so the check does not depend on there
    // being work to do.
    EXPECT_THROW(comb.decodeFrames({}, 0, 0, frames), std::runtime_error);
}

TEST(NtscDecoder, RefusesOtherSystems) {
    for (metadata::VideoSystem system :
         {metadata::VideoSystem::PAL, metadata::VideoSystem::PAL_M, metadata::VideoSystem::SECAM}) {
        // Everything but the system stays valid NTSC, so the system alone can be the reason for
        // the refusal.
        metadata::VideoParameters p = ntscParameters();
        p.system = system;
        NtscDecoder decoder{Comb::Configuration{}};
        EXPECT_FALSE(decoder.configure(p));
        EXPECT_STREQ(tsr_last_error(), "This decoder is for NTSC video sources only");
    }
}

// Look-behind and look-ahead count frames, not fields.
struct KindCase {
    int32_t kind;
    int32_t dimensions;
    bool adaptive;
    int32_t lookBehind;
    int32_t lookAhead;
};

class NtscKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(NtscKindTest, BuildsTheCombOfTheKind) {
    const KindCase& c = GetParam();
    auto decoder = decoders::registry::build(c.kind, {});
    ASSERT_NE(decoder, nullptr);
    // The registry returns the base type; the cast proves the class and gives access to
    // combConfiguration().
    auto* ntsc = dynamic_cast<NtscDecoder*>(decoder.get());
    ASSERT_NE(ntsc, nullptr);
    EXPECT_EQ(ntsc->combConfiguration().dimensions, c.dimensions);
    EXPECT_EQ(ntsc->combConfiguration().adaptive, c.adaptive);
    EXPECT_FALSE(ntsc->combConfiguration().nnTransform);
    ASSERT_TRUE(decoder->configure(ntscParameters()));
    EXPECT_EQ(decoder->getLookBehind(), c.lookBehind);
    EXPECT_EQ(decoder->getLookAhead(), c.lookAhead);
}

// Only the 3-D kinds need neighbouring frames, one on each side. The non-adaptive one asks for
// both as well and differs from the adaptive one in that flag alone.
INSTANTIATE_TEST_SUITE_P(Kinds, NtscKindTest,
                         ::testing::Values(KindCase{TSR_DEC_NTSC1D, 1, false, 0, 0},
                                           KindCase{TSR_DEC_NTSC2D, 2, false, 0, 0},
                                           KindCase{TSR_DEC_NTSC3D, 3, true, 1, 1},
                                           KindCase{TSR_DEC_NTSC3D_NOADAPT, 3, false, 1, 1}),
                         [](const auto& info) { return "kind" + std::to_string(info.param.kind); });

TEST(NtscOptions, DefaultsAndEveryOptionReachTheComb) {
    const Comb::Configuration defaults = decoders::comb::combConfigurationFor(TSR_DEC_NTSC3D, {});
    EXPECT_EQ(defaults.chromaGain, 1.0);
    EXPECT_EQ(defaults.chromaPhase, 0.0);
    EXPECT_EQ(defaults.adaptThreshold, 1.0);
    EXPECT_EQ(defaults.chromaWeight, 1.0);
    EXPECT_EQ(defaults.cNRLevel, 0.0);
    EXPECT_EQ(defaults.yNRLevel, 0.0);
    EXPECT_FALSE(defaults.showMap);
    EXPECT_FALSE(defaults.phaseCompensation);
    // kR tells the two precisions apart: 0.299 by default, 0.3 with "classic".
    EXPECT_EQ(defaults.colorConversion.kR, 0.299);

    // Each value differs from the default checked above, so an option that is dropped shows. The
    // numbers also differ from one another, so two options swapped by mistake show too.
    OptionMaps maps;
    maps.reals = {{"chroma_gain", 1.5},         {"chroma_phase_deg", -12.0},  {"chroma_nr_level", 2.0},
                  {"luma_nr_level", 3.0},       {"comb_adapt_threshold", 0.5}, {"comb_chroma_weight", 4.0},
                  {"nn_input_magnitude_scale", 9.0}};
    maps.booleans = {{"comb_show_map", true}, {"phase_compensation", true}};
    maps.texts = {{"color_difference_precision", "classic"}};
    const Comb::Configuration c = decoders::comb::combConfigurationFor(TSR_DEC_NTSC3D, maps);
    EXPECT_EQ(c.chromaGain, 1.5);
    EXPECT_EQ(c.chromaPhase, -12.0);
    EXPECT_EQ(c.cNRLevel, 2.0);
    EXPECT_EQ(c.yNRLevel, 3.0);
    EXPECT_EQ(c.adaptThreshold, 0.5);
    EXPECT_EQ(c.chromaWeight, 4.0);
    EXPECT_TRUE(c.showMap);
    EXPECT_TRUE(c.phaseCompensation);
    EXPECT_EQ(c.colorConversion.kR, 0.3);
    // The network's input scale belongs to "nntransform3d" alone.
    EXPECT_EQ(c.nnInputMagnitudeScale, 1.0);
    // The same maps with the network kind do pass the scale on, which shows that the kind, not the
    // key, made the difference above.
    EXPECT_EQ(decoders::comb::combConfigurationFor(TSR_DEC_NNTRANSFORM3D, maps).nnInputMagnitudeScale, 9.0);
}

}  // namespace
}  // namespace tsr
