/*
 * Checks how parseCommandLine turns arguments into either a CommandLine or an error message, the
 * two alternatives of the variant it returns. Two tests read the accepted side: one sets many
 * options at once, the other looks at defaults, a raw capture encoding and the help flag. A table
 * of faulty command lines then drives a parameterised test that compares each message in full, so
 * rewording a message in the parser means changing its row here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/command_line.h"
#include "param_names.h"

namespace {

using tsr::synth::CommandLine;
using tsr::synth::parseCommandLine;

std::variant<CommandLine, std::string> parse(std::vector<std::string_view> args) { return parseCommandLine(args); }

TEST(SynthCommandLine, ReadsEveryOptionInBothSpellings) {
    // Values come both as the next argument and after "=". The standard matters to the phase ID: 5
    // is accepted for pal-m, while ntsc stops at 3.
    const auto parsed = parse({"--standard", "pal-m", "--pattern=flat", "--frames", "3", "--colour", "0.1,0.2,1",
                               "--dropouts=4", "--noise", "1.5", "--sidecar", "both", "--yc", "--truth", "t.f32",
                               "--first-phase-id", "5", "--seed=9", "out/base"});
    // The streamed text is evaluated only if the assertion fails, when the variant does hold the
    // parser's message.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.options.standard, tsr::synth::Standard::PalM);
    EXPECT_EQ(line.options.pattern, tsr::synth::Pattern::Flat);
    EXPECT_EQ(line.options.frames, 3);
    EXPECT_FLOAT_EQ(line.options.flatColour.g, 0.2f);
    EXPECT_FLOAT_EQ(line.options.flatColour.b, 1.0f);
    EXPECT_EQ(line.options.dropoutsPerField, 4);
    EXPECT_DOUBLE_EQ(line.options.noiseIre, 1.5);
    EXPECT_EQ(line.sidecar, tsr::synth::SidecarFormat::Both);
    EXPECT_TRUE(line.options.yc);
    EXPECT_EQ(line.truthPath, "t.f32");
    // No option in the list names keepTruth; giving --truth a path is what turns it on.
    EXPECT_TRUE(line.options.keepTruth);
    EXPECT_EQ(line.options.firstPhaseId, 5);
    EXPECT_EQ(line.options.seed, 9u);
    EXPECT_EQ(line.base, "out/base");
    // An empty optional means TBC output. The list could not include --cvbs as well, since that is
    // refused together with --sidecar.
    EXPECT_FALSE(line.options.cvbsEncoding);
}

TEST(SynthCommandLine, DefaultsAndRawCaptures) {
    const auto plain = parse({"cap"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(plain));
    const auto& options = std::get<CommandLine>(plain).options;
    EXPECT_EQ(options.standard, tsr::synth::Standard::Pal);
    EXPECT_EQ(options.pattern, tsr::synth::Pattern::Bars);
    EXPECT_EQ(options.frames, 4);
    EXPECT_EQ(std::get<CommandLine>(plain).sidecar, tsr::synth::SidecarFormat::Json);
    EXPECT_FALSE(options.keepTruth) << "the truth is kept only when it is written";

    const auto raw = parse({"--cvbs", "CVBS_S16_FSC", "cap"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(raw));
    EXPECT_EQ(std::get<CommandLine>(raw).options.cvbsEncoding, tsr::format::SampleEncoding::CVBS_S16_4FSC);

    // Help is accepted without an output base, although an empty command line is an error.
    const auto help = parse({"-h"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(help));
    EXPECT_TRUE(std::get<CommandLine>(help).help);
}

struct BadCase {
    std::vector<std::string_view> args;
    std::string message;
};

// Each row is meant to hold a single mistake, so options that others depend on are supplied: the
// malformed colours come with --pattern flat, or the rule tying --colour to that pattern could
// answer instead. Numeric rows sit just outside their range, such as 0 frames or 101 dropouts. The
// "nan" row matters because every ordered comparison with NaN is false, so a test for "below 0 or
// above 50" would let it through.
const BadCase kBad[] = {
    {{}, "no OUTPUT_BASE given"},
    {{"a", "b"}, "only one OUTPUT_BASE may be given (got 'a' and 'b')"},
    {{"--bogus", "a"}, "unknown option --bogus"},
    {{"a", "--frames"}, "--frames needs a value"},
    {{"--yc=1", "a"}, "--yc takes no value"},
    {{"--frames", "two", "a"}, "--frames: not a number: 'two'"},
    {{"--frames", "0", "a"}, "frames must be between 1 and 250"},
    {{"--standard", "secam-l", "a"}, "--standard must be pal, ntsc, pal-m or secam, not 'secam-l'"},
    {{"--pattern", "stripes", "a"}, "--pattern must be bars, ramp, zoneplate, flat, moving or scene, not 'stripes'"},
    {{"--sidecar", "xml", "a"}, "--sidecar must be json, db or both, not 'xml'"},
    {{"--cvbs", "cvbs_u16_4fsc", "a"}, "--cvbs: unknown sample encoding 'cvbs_u16_4fsc'"},
    {{"--cvbs", "RAW_S16_40M", "a"}, "sample encoding RAW_S16_40M is not on the 4fsc lattice"},
    {{"--cvbs", "CVBS_U10_4FSC", "--sidecar", "db", "a"},
     "--sidecar applies to TBC output; with --cvbs the sidecar is OUTPUT_BASE.meta"},
    {{"--colour", "1,1", "--pattern", "flat", "a"}, "--colour needs three numbers: R,G,B"},
    {{"--colour", "1,1,1,1", "--pattern", "flat", "a"}, "--colour needs three numbers: R,G,B"},
    {{"--colour", "1,1,2", "--pattern", "flat", "a"}, "colour components must be between 0 and 1"},
    {{"--colour", "1,1,1", "a"}, "--colour applies to --pattern flat"},
    {{"--dropouts", "101", "a"}, "dropouts must be between 0 and 100 per field"},
    {{"--noise", "-1", "a"}, "noise must be between 0 and 50 IRE"},
    {{"--noise", "nan", "a"}, "noise must be between 0 and 50 IRE"},
    {{"--first-phase-id", "2", "a"}, "first phase ID must be that of a first field: an odd number from 1 to 7"},
    {{"--standard", "ntsc", "--first-phase-id", "5", "a"},
     "first phase ID must be that of a first field: an odd number from 1 to 3"},
    {{"--seed", "-3", "a"}, "--seed: not a number: '-3'"},
    {{"--truth=", "a"}, "--truth needs a file name"},
};

class SynthBadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(SynthBadCommandLine, SaysWhatIsWrong) {
    const auto parsed = parse(GetParam().args);
    // Stops here if the arguments were accepted, because std::get on the wrong alternative would
    // throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), GetParam().message);
}

// Test names must be unique, yet two --colour rows share one message, so the text alone cannot
// tell the cases apart.
INSTANTIATE_TEST_SUITE_P(Mistakes, SynthBadCommandLine, ::testing::ValuesIn(kBad),
                         tsr::test::caseNames([](const BadCase& c) { return c.message; }));

}  // namespace
