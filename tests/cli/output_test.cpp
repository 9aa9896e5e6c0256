// What tessaro-decode writes: YUV4MPEG2 and raw streams, in frame order, whole frames only.
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tessaro/tessaro.h"

namespace tsr::test {
namespace {

// Checks the bytes that the tool writes against frames decoded directly through the library, so
// the container and the pixel data are tested separately from the decoder. The first tests compare
// headers, padding and raw formats; the later ones cut the stream by range, size limit, closed
// pipe or interrupt. These depend on fixed record sizes: a Y4M stream is one header followed by
// records of a marker and one frame, so a byte count tells exactly how many whole frames were
// written.
constexpr size_t kPalFrameBytes = 922 * 576 * 2 * 3;  // yuv444p16
const std::string kPalHeader = "YUV4MPEG2 W922 H576 F25:1 It A259:311 C444p16 XCOLORRANGE=LIMITED\n";

// One frame as the library decodes it with the mono decoder: the planes one after another.
std::string libraryFrame(const std::string& capture, int64_t index, const char* format, int32_t padding) {
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    tsr_frame* frame = nullptr;
    std::string bytes;
    // The chain stops at the first failing call and leaves the string empty, which then fails the
    // caller's comparison. The order matters: options are set before the commit, and decoding
    // follows it.
    if (tsr_video_open_composite(capture.c_str(), nullptr, nullptr, &video) == TSR_OK &&
        tsr_decoder_create(video, TSR_DEC_MONO, &decoder) == TSR_OK &&
        tsr_decoder_set_option_str(decoder, "output_format", format) == TSR_OK &&
        tsr_decoder_set_option_i32(decoder, "padding_multiple", padding) == TSR_OK &&
        tsr_decoder_commit(decoder) == TSR_OK && tsr_decode_frame(decoder, index, &frame) == TSR_OK) {
        tsr_frame_info info{};
        const uint16_t* data = nullptr;
        ptrdiff_t stride = 0;
        tsr_frame_get_info(frame, &info);
        tsr_frame_get_plane(frame, TSR_PLANE_Y, &data, &stride);
        // One copy starting at the luma plane takes in the other planes too, so it relies on them
        // following without gaps or row padding. PAL yuv444p16 gives 922 * 576 * 3 * 2 = 3186432
        // bytes. The copy must be made before the frame is freed, and the size holds only for
        // 16-bit samples.
        bytes.assign(reinterpret_cast<const char*>(data),
                     static_cast<size_t>(info.width) * info.height * info.plane_count * sizeof(uint16_t));
    }
    tsr_frame_free(frame);
    tsr_decoder_free(decoder);
    tsr_video_free(video);
    return bytes;
}

class OutputTest : public CliTest {};

TEST_F(OutputTest, Y4mStreamHasTheWriterHeadersAndTheLibraryFrames) {
    struct Case {
        synth::Standard standard;
        const char* format;
        int32_t padding;
        std::string header;
    };
    // Padding 1 leaves the size alone. With 4 or 8, the width 760 is already a multiple and only
    // the height grows, from 486 to 488, which also turns the interlacing tag from Ib to It.
    const Case cases[] = {
        {synth::Standard::Pal, "yuv444p16", 1, kPalHeader},
        {synth::Standard::Ntsc, "gray16", 1, "YUV4MPEG2 W760 H486 F30000:1001 Ib A352:413 Cmono16 XCOLORRANGE=LIMITED\n"},
        // 486 rows grow to 487 at the bottom, then to 488 on top: the first row is then a first-field row.
        {synth::Standard::Ntsc, "gray16", 4, "YUV4MPEG2 W760 H488 F30000:1001 It A352:413 Cmono16 XCOLORRANGE=LIMITED\n"},
        {synth::Standard::PalM, "yuv444p16", 8, "YUV4MPEG2 W760 H488 F30000:1001 It A352:413 C444p16 XCOLORRANGE=LIMITED\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.header);
        const std::string input = capture("cap", options(c.standard, 2));
        const ToolRun run = runTool({"--decoder", "mono", "--output-format", c.format, "--padding",
                                     std::to_string(c.padding), input, path("out.y4m")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string expected = c.header;
        // The frame marker carries no parameters, so the expected stream is the header and then
        // marker and planes twice, in frame order.
        for (int64_t i = 0; i < 2; ++i) expected += "FRAME\n" + libraryFrame(input, i, c.format, c.padding);
        const std::string written = readFile(path("out.y4m"));
        EXPECT_EQ(written.substr(0, c.header.size()), c.header);
        EXPECT_EQ(written.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data;
        // the header and size checks above give the readable diagnosis.
        EXPECT_TRUE(written == expected);
    }
}

TEST_F(OutputTest, RawFramesArePlanesOfTheOutputSize) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 2));
    // The RGB and float formats are listed without --raw: they must come out as bare planes on
    // their own, while yuv444p16 and gray16 need the flag.
    const std::pair<std::vector<std::string>, size_t> cases[] = {
        {{"--output-format", "yuv444p16", "--raw"}, 922 * 576 * 2 * 3},
        {{"--output-format", "gray16", "--raw"}, 922 * 576 * 2},
        {{"--output-format", "rgb48"}, 922 * 576 * 2 * 3},
        {{"--output-format", "yuv444ps"}, 922 * 576 * 4 * 3},
        {{"--output-format", "rgbs"}, 922 * 576 * 4 * 3},
        {{"--output-format", "grays"}, 922 * 576 * 4},
    };
    for (const auto& [flags, frameBytes] : cases) {
        SCOPED_TRACE(flags[1]);
        std::vector<std::string> args = {"--decoder", "mono", input, path("out.raw")};
        // The flags go in front so that the input and output paths stay last.
        args.insert(args.begin(), flags.begin(), flags.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // An exact multiple of the frame size leaves no room for a header or frame markers.
        EXPECT_EQ(readFile(path("out.raw")).size(), 2 * frameBytes);
    }
    // The loop leaves the grays output at this path, so the 16-bit format is written again before
    // its bytes are compared with the library's.
    runTool({"--decoder", "mono", "--output-format", "yuv444p16", "--raw", input, path("out.raw")});
    EXPECT_TRUE(readFile(path("out.raw")) == libraryFrame(input, 0, "yuv444p16", 1) +
                                                  libraryFrame(input, 1, "yuv444p16", 1));
}

TEST_F(OutputTest, ThreadsStartLengthAndPipeGiveTheSameFrames) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 6));
    const ToolRun one = runTool({"--decoder", "mono", "--threads", "1", input, path("one.y4m")});
    const ToolRun two = runTool({"--decoder", "mono", "--threads", "2", input, "-"});
    // Frames 2, 3 and 4 of six: their bytes begin two records after the header in the full stream
    // and run for three records.
    const ToolRun part = runTool({"--decoder", "mono", "--threads", "2", "--start", "2", "--length", "3", input, "-"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    ASSERT_EQ(part.exitCode, 0) << part.err;
    const std::string full = readFile(path("one.y4m"));
    // The 6 is the length of "FRAME\n", so a record takes 3186438 bytes.
    const size_t record = 6 + kPalFrameBytes;
    ASSERT_EQ(full.size(), kPalHeader.size() + 6 * record);
    EXPECT_TRUE(two.out == full);
    EXPECT_TRUE(part.out == kPalHeader + full.substr(kPalHeader.size() + 2 * record, 3 * record));
    // A length past the end decodes to the end.
    const ToolRun rest = runTool({"--decoder", "mono", "--start", "4", "--length", "100", input, "-"});
    // Starting at 4 in a six-frame capture leaves frames 4 and 5, hence two records although 100
    // were asked for.
    EXPECT_EQ(rest.out.size(), kPalHeader.size() + 2 * record);
}

TEST_F(OutputTest, AFailedWriteLeavesOnlyWholeFrames) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 4));
    const size_t record = 6 + kPalFrameBytes;
    // The limit falls halfway through the third record, so that write fails after part of it has
    // reached the file. The tool must cut the file back to two records. Exceeding the limit raises
    // SIGXFSZ, whose default action ends the process, so exit code 1 also shows that the signal
    // did not kill it.
    const ToolRun run = runTool({"--decoder", "mono", "--threads", "2", input, path("out.y4m")},
                                {.fileSize = kPalHeader.size() + 2 * record + record / 2});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("writing " + path("out.y4m") + ": File too large"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote 2 whole frames to " + path("out.y4m")), std::string::npos) << run.err;
    EXPECT_EQ(readFile(path("out.y4m")).size(), kPalHeader.size() + 2 * record);

    // The same for raw output, with no header to count: the limit allows 1000 bytes of the second
    // frame, and only the first frame's 1062144 bytes may remain.
    const ToolRun raw = runTool({"--decoder", "mono", "--output-format", "gray16", "--raw", input, path("out.raw")},
                                {.fileSize = 922 * 576 * 2 + 1000});
    EXPECT_EQ(raw.exitCode, 1);
    EXPECT_EQ(readFile(path("out.raw")).size(), size_t{922 * 576 * 2});
}

TEST_F(OutputTest, AClosedPipeIsAnErrorNotASignal) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 4));
    // The reader closes the pipe 6 bytes before the end of the first record, with three more
    // frames to come, so a later write must fail. SIGPIPE would end the tool by default and show
    // up as exit code -1.
    const ToolRun run = runTool({"--decoder", "mono", input, "-"}, {.readAtMost = kPalHeader.size() + kPalFrameBytes});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("writing standard output: Broken pipe"), std::string::npos) << run.err;
}

TEST_F(OutputTest, AnInterruptStopsAfterTheFramesInProgressWrittenWhole) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 8));
    const size_t record = 6 + kPalFrameBytes;
    const ToolRun run =
        runTool({"--decoder", "mono", "--threads", "2", input, "-"}, {.interruptAfter = kPalHeader.size() + record});
    // 130 is the shell convention for an interrupt, 128 plus SIGINT's number 2, here returned as a
    // normal exit code.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    // Asserted first because the unsigned subtraction below would wrap around on shorter output.
    ASSERT_GE(run.out.size(), kPalHeader.size() + record);
    const size_t frames = (run.out.size() - kPalHeader.size()) / record;
    // The division drops any remainder, so equality here means that no partial record was written.
    // The exact frame count is left open, since it depends on how much was in progress when the
    // signal arrived.
    EXPECT_EQ(run.out.size(), kPalHeader.size() + frames * record);
    EXPECT_LT(frames, 8u);
    const std::string written = std::to_string(frames) + (frames == 1 ? " whole frame" : " whole frames");
    EXPECT_NE(run.err.find("interrupted; wrote " + written + " to standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tsr::test
