// The kinds of INPUT: raw composite captures (with a .meta sidecar or declared on the command
// line), Y/C pairs and extra captures for dropout correction.
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

constexpr size_t kCvbsGrey = 948 * 576 * 2;  // the raw capture's active window, gray16

class InputsTest : public CliTest {};

// The steps depend on their order: the capture is opened with its sidecar, the sidecar is deleted,
// the open is shown to fail, and the declarations then take the sidecar's place.
TEST_F(InputsTest, RawCompositeCaptureOpensWithItsSidecarOrDeclarations) {
    synth::Options o = options(synth::Standard::Pal, 2);
    // Setting an encoding makes the fixture return a .cvbs path, with cap.meta as the sidecar
    // beside it.
    o.cvbsEncoding = format::SampleEncoding::CVBS_S16_4FSC;
    const std::string input = capture("cap", o);
    const std::vector<std::string> decode = {"--decoder", "mono", "--output-format", "gray16", "--raw"};
    // Puts the extra options between the fixed ones and the two positional arguments. The final -
    // sends the picture to standard output, where its size can be measured.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = decode;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(input);
        args.push_back("-");
        return runTool(args);
    };
    const ToolRun withSidecar = run({});
    ASSERT_EQ(withSidecar.exitCode, 0) << withSidecar.err;
    // With --raw the output is samples and nothing else: two frames of 948 x 576 x 2 bytes make
    // 2184192.
    EXPECT_EQ(withSidecar.out.size(), 2 * kCvbsGrey);

    std::filesystem::remove(path("cap.meta"));
    const ToolRun undeclared = run({});
    EXPECT_EQ(undeclared.exitCode, 1);
    // The message lists the paths that were tried. The .db and .json names are appended to the
    // full file name, giving cap.cvbs.db, while .meta replaces the extension.
    EXPECT_NE(undeclared.err.find("opening " + input +
                                  ": tsr_video_open_composite: CVBS open: no metadata sidecar and no tsr_video_params_t override. No sidecar "
                                  "was found beside it (looked for " +
                                  input + ".db, " + input + ".json and " + path("cap.meta") +
                                  "): give its sidecar with --sidecar PATH, or for a raw capture declare it with "
                                  "--standard, --encoding and --signal-state"),
              std::string::npos)
        << undeclared.err;
    const ToolRun declared =
        run({"--standard", "pal", "--encoding", "CVBS_S16_4FSC", "--signal-state", "standard_tbc_unlocked"});
    ASSERT_EQ(declared.exitCode, 0) << declared.err;
    EXPECT_EQ(declared.out.size(), 2 * kCvbsGrey);
    // The signal state is in lower case in the run above and in upper case here, so both spellings
    // must be accepted. The report prints it in upper case.
    const ToolRun info = runTool({"--info", "--standard", "pal", "--encoding", "CVBS_S16_4FSC", "--signal-state",
                                  "STANDARD_TBC_UNLOCKED", input});
    EXPECT_NE(info.out.find("CVBS_S16_4FSC, STANDARD_TBC_UNLOCKED"), std::string::npos) << info.out;
}

TEST_F(InputsTest, YcPairDecodesWithItsChromaFile) {
    synth::Options o = options(synth::Standard::Pal, 2);
    o.yc = true;
    const std::string luma = capture("cap", o);
    // The generator writes the chroma next to the luma under the same base name with _chroma
    // added; the warning tested below relies on finding it there.
    const std::string chroma = path("cap_chroma.tbc");
    const ToolRun info = runTool({"--info", "--chroma", chroma, luma});
    EXPECT_NE(info.out.find("capture:           " + luma + " + chroma " + chroma + "\n"), std::string::npos)
        << info.out << info.err;
    const ToolRun decoded = runTool({"--decoder", "mono", "--raw", "--chroma", chroma, luma, "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // Two frames of 922 x 576 pixels, 2 bytes a sample and 3 planes: 6372864 bytes. The mono
    // decoder still fills all three planes of the default format.
    EXPECT_EQ(decoded.out.size(), size_t{2 * 922 * 576 * 2 * 3});

    // Luma on its own is a valid input, so this run succeeds and the forgotten chroma file only
    // causes a warning.
    const ToolRun grey = runTool({"--decoder", "mono", luma, "/dev/null"});
    EXPECT_EQ(grey.exitCode, 0) << grey.err;
    EXPECT_NE(grey.err.find("warning: " + luma + " is the luma of a Y/C capture (" + chroma +
                            " is beside it), so the output will be grey; add --chroma " + chroma + " for colour"),
              std::string::npos)
        << grey.err;

    const ToolRun missing = runTool({"--chroma", path("none.tbc"), luma, "-"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("opening " + luma + ": tsr_video_open_yc: luma/chroma file does not exist"),
              std::string::npos)
        << missing.err;
}

TEST_F(InputsTest, ExtraSourcesServeDropoutCorrection) {
    synth::Options damaged = options(synth::Standard::Pal, 2);
    damaged.dropoutsPerField = 3;
    // The two captures differ in nothing but the seed, so they have the same size and standard.
    synth::Options other = damaged;
    other.seed = 7;
    const std::string input = capture("cap", damaged);
    const std::string extra = capture("extra", other);
    const ToolRun plain = runTool({"--decoder", "mono", "--raw", input, "-"});
    const ToolRun alone = runTool({"--decoder", "mono", "--raw", "--dropout-correct", input, "-"});
    const ToolRun corrected =
        runTool({"--decoder", "mono", "--raw", "--dropout-correct", "--extra-source", extra, input, "-"});
    ASSERT_EQ(corrected.exitCode, 0) << corrected.err;
    // Correction replaces samples within frames, so the length of the output must not change.
    EXPECT_EQ(corrected.out.size(), plain.out.size());
    // The first comparison shows that correction alters the picture at all, the second that the
    // extra source alters it further. EXPECT_TRUE keeps a failure from printing two whole binary
    // outputs.
    EXPECT_TRUE(alone.out != plain.out);
    EXPECT_TRUE(corrected.out != alone.out);  // replacements came from the other capture

    // An extra source that cannot be opened stops the run; it is not skipped in favour of
    // correcting from the main capture alone.
    const ToolRun missing = runTool({"--extra-source", path("none.tbc"), input, "-"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("adding the extra source " + path("none.tbc") +
                               ": tsr_video_add_extra_source_composite: file does not exist: " + path("none.tbc")),
              std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace tsr::test
