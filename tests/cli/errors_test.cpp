// Mistakes on the command line and failures of the library: one message naming what was being
// done and why, exit status 1, and no output file.
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tsr::test {
namespace {

class ErrorsTest : public CliTest {};

// Runs the tool once for each row and compares its standard error with the expected message. The
// rows range from options rejected for their spelling or value to failures that the library
// reports, where the tool puts what it was doing in front of the library's own text.
TEST_F(ErrorsTest, EachMistakeNamesTheOptionAndWhatItAccepts) {
    // The rows depend on this being a PAL capture of two frames, numbered 0 and 1. That makes
    // --start 2 the first frame past the end, makes auto resolve to pal2d, and makes ntsc2d and
    // --standard ntsc conflict with the capture.
    const std::string input = capture("cap", options(synth::Standard::Pal, 2));
    // No file is created under this name, so the row that uses it gets past the command line and
    // fails in the library's open call.
    const std::string missing = path("missing.tbc");
    const std::string out = path("out.y4m");
    // Each pair holds the arguments and the message without the program name. Values such as -1
    // and -0.5 begin with a dash yet must be read as the option's value, and nan must be refused
    // although it parses as a number, because it is not >= 0. Both --option value and
    // --option=value forms appear.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--decoder", "pal3d", input, out},
         "--decoder: unknown decoder \"pal3d\"; accepted: auto, mono, ntsc1d, ntsc2d, ntsc3d, ntsc3dnoadapt, pal2d, "
         "transform2d, transform3d, secam, zel2d or zel3d; with --model: nntransform3d, mervik2_color_cnn, "
         "mervik2_luma_sep or mervik2_luma_sep_frame"},
        {{"--set", "transform_threshold=0.5", input, out},
         "--set transform_threshold=0.5: the auto decoder (pal2d for this capture) has no option "
         "\"transform_threshold\""},
        {{"--output-format=yuv420p", input, out},
         "--output-format: unknown output format \"yuv420p\"; accepted: yuv444p16, yuv444ps, rgb48, rgbs, gray16, "
         "grays, yuv440p16 or yuv440ps"},
        {{"--standard", "pal60", input, out},
         "--standard: unknown standard \"pal60\"; accepted: pal, ntsc, pal-m or secam"},
        {{"--encoding", "u16", input, out},
         "--encoding: unknown encoding \"u16\"; accepted: CVBS_U10_4FSC, CVBS_U16_4FSC, CVBS_TPG21_4FSC, "
         "CVBS_S16_4FSC, RAW_S16_28M or RAW_S16_40M"},
        {{"--padding", "0", input, out}, "--padding: \"0\" is not a whole number from 1 to 1024"},
        {{"--threads", "two", input, out}, "--threads: \"two\" is not a whole number from 1 to 1024"},
        {{"--chroma-gain", "nan", input, out}, "--chroma-gain: \"nan\" is not a number >= 0"},
        {{"--chroma-gain", "-0.5", input, out}, "--chroma-gain: \"-0.5\" is not a number >= 0"},
        {{"--phase-compensation", "maybe", input, out}, "--phase-compensation: \"maybe\" is not on or off"},
        {{"--start", "-1", input, out}, "--start: \"-1\" is not a whole number >= 0"},
        {{"--set", "chroma_gain", input, out}, "--set: \"chroma_gain\" is not NAME=VALUE"},
        {{"--frobnicate", input, out}, "unknown option \"--frobnicate\""},
        {{"--info=yes", input}, "--info: takes no value"},
        {{input, out, "--length"}, "--length: needs a value"},
        {{input}, "expected INPUT and OUTPUT"},
        {{"--extra-chroma", input, input, out}, "--extra-chroma: only for a Y/C capture (with --chroma)"},
        {{missing, out}, "opening " + missing + ": tsr_video_open_composite: file does not exist: " + missing},
        {{"--decoder", "mono", "--chroma-gain", "2", input, out},
         "--chroma-gain: the mono decoder has no option \"chroma_gain\""},
        {{"--decoder", "mono", "--set", "thread_count=2.5", input, out},
         "--set thread_count=2.5: option \"thread_count\" takes a whole number, not \"2.5\""},
        {{"--decoder", "mono", "--set", "reverse_field_order=maybe", input, out},
         "--set reverse_field_order=maybe: option \"reverse_field_order\" takes true or false, not \"maybe\""},
        {{"--decoder", "mono", "--set", "output_clamp=loud", input, out},
         "setting up the mono decoder: tsr_decoder_commit: unknown output_clamp \"loud\""},
        {{"--decoder", "mono", "--start", "2", input, out}, "--start: frame 2 is past the last frame (1)"},
        {{"--decoder", "ntsc2d", input, out},
         "setting up the ntsc2d decoder: tsr_decoder_commit: This decoder is for NTSC video sources only; this "
         "capture is pal (--decoder auto picks one for it)"},
        {{"--standard", "ntsc", input, out},
         "opening " + input + ": tsr_video_open_composite: declared standard's line standard does not match the "
         "capture's"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1);
        // The program name in front and the line break behind pin down both ends of the message. A
        // plain substring search would also accept a message with more text after it.
        EXPECT_NE(run.err.find("tessaro-decode: " + message + "\n"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        // The rows share one output path, so a file left behind by one row also fails the rows
        // after it; the first failing row is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Help that was asked for is a success: it goes to standard output with status 0, unlike the
// mistakes above.
TEST_F(ErrorsTest, HelpDocumentsTheOptionsAndSucceeds) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The blank after --chroma matters: without it, --chroma-gain or --chroma-phase would satisfy
    // the search even if --chroma itself were missing from the text.
    for (const char* flag : {"--chroma ", "--sidecar", "--extra-source", "--standard", "--encoding", "--signal-state",
                             "--decoder", "--start", "--length", "--threads", "--chroma-gain", "--chroma-phase",
                             "--luma-nr", "--chroma-nr", "--padding", "--reverse-fields", "--dropout-correct",
                             "--dropout-overcorrect", "--dropout-intra", "--set", "--output-format", "--snapshot",
                             "--info", "--progress", "--quiet", "--options", "--phase-compensation"})
        EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
    EXPECT_NE(run.out.find("zel3d"), std::string::npos);
}

// The listing needs no capture, so a decoder name is the sole argument after --options.
TEST_F(ErrorsTest, OptionsListsADecodersOptionsFromTheLibrarysTable) {
    const ToolRun run = runTool({"--options", "transform2d"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Options of the transform2d decoder"), std::string::npos) << run.out;
    // The line breaks at both ends make this a match of one whole row, including its column
    // spacing, type and default. A changed default in the library's table has to be changed here
    // too.
    EXPECT_NE(run.out.find("\n  transform_threshold           number; default 0.4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  padding_multiple              whole number, from 1 to 1024; default 1\n"),
              std::string::npos)
        << run.out;
    // An option foreign to transform2d must be absent, which shows that the list is filtered by
    // decoder and is not the whole table.
    EXPECT_EQ(run.out.find("comb_adapt_threshold"), std::string::npos) << run.out;

    const ToolRun unknown = runTool({"--options", "pal3d"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("--options: unknown decoder \"pal3d\""), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace tsr::test
