// --info and --snapshot: what a user reads and looks at before decoding a whole capture.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tessaro/tessaro.h"

namespace tsr::test {
namespace {

// Runs and samples of the frames' dropout spans, as the library lists them.
std::pair<int64_t, int64_t> libraryDropouts(const std::string& capture, int64_t first, int64_t count) {
    // The totals stay at zero if a step below fails, so a caller has to check for a count above
    // zero before using them as the expected result.
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    int64_t runs = 0;
    int64_t samples = 0;
    // The conditions run from left to right and stop at the first failure: the decoder is created
    // from the open video and must be committed before it is asked for spans. TSR_DEC_NONE is
    // enough, as no picture is decoded here.
    if (tsr_video_open_composite(capture.c_str(), nullptr, nullptr, &video) == TSR_OK &&
        tsr_decoder_create(video, TSR_DEC_NONE, &decoder) == TSR_OK && tsr_decoder_commit(decoder) == TSR_OK) {
        for (int64_t frame = first; frame < first + count; ++frame) {
            tsr_dropout_span* spans = nullptr;
            int64_t n = 0;
            tsr_decoder_get_dropout_spans(decoder, frame, TSR_DROPOUT_DETECT_EXACT, &spans, &n);
            runs += n;
            // end_sample is exclusive: a span from 10 to 15 counts as 5 samples.
            for (int64_t i = 0; i < n; ++i) samples += spans[i].end_sample - spans[i].first_sample;
            // The span array is allocated anew for each frame and belongs to the caller, so it is
            // released inside the loop.
            tsr_dropout_spans_free(spans);
        }
    }
    // The decoder was created from the video, so it goes first.
    tsr_decoder_free(decoder);
    tsr_video_free(video);
    return {runs, samples};
}

// A PNG file's header fields and pixel rows. They can be relied on only when valid is true;
// xPerUnit and yPerUnit stay 0 if the file states no pixel density.
struct Png {
    bool valid = false;
    png_uint_32 width = 0, height = 0, xPerUnit = 0, yPerUnit = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<std::vector<uint8_t>> rows;
};

Png readPng(const std::string& path) {
    Png result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point with a non-zero value. The block is then
    // skipped, valid stays false and the clean-up below still runs.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        result.colourType = png_get_color_type(png, info);
        int unit = 0;
        png_get_pHYs(png, info, &result.xPerUnit, &result.yPerUnit, &unit);
        png_bytepp rows = png_get_rows(png, info);
        // libpng owns the rows and frees them with its structures, so they are copied first. Three
        // bytes a pixel is the layout of 8-bit RGB: 2766 bytes for a row of 922 pixels.
        for (png_uint_32 y = 0; y < result.height; ++y) result.rows.emplace_back(rows[y], rows[y] + result.width * 3);
        result.valid = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

class InfoTest : public CliTest {};

TEST_F(InfoTest, InfoReportsGeometryOutputAndDropouts) {
    synth::Options o = options(synth::Standard::Pal, 3);
    o.dropoutsPerField = 2;
    const std::string input = capture("cap", o);
    const auto [runs, samples] = libraryDropouts(input, 0, 3);
    // Stops the test if the library listed nothing, since the dropout line below is built from
    // these counts.
    ASSERT_GT(runs, 0);
    const ToolRun run = runTool({"--info", "--padding", "8", input});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected[] = {
        "capture:           " + input + "\n",
        "system:            pal, 625 lines, 25/1 frames/s\n",
        "field:             1135 x 313 samples, 709379 samples per frame\n",
        "active picture:    samples 185 to 1106, frame lines 44 to 619\n",
        "levels (16-bit):   black 16384, white 54016, blanking 16384\n",
        "frames:            3\n",
        "field phase IDs:   1 2 3 4 5 6 (fields 1 to 6)\n",
        "field order:       first field first\n",
        "output:            928 x 576 yuv444p16, top field first, pixel aspect 259:311\n",
        "dropouts:          " + std::to_string(runs) + " runs, " + std::to_string(samples) +
            " samples in the active picture, in 3 of 3 frames (0 to 2)\n",
    };
    for (const std::string& line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;

    // Frames count from 0 and fields from 1, so frame 1 consists of fields 3 and 4. The range
    // limits both the dropout count and the phase list.
    const auto [oneRuns, oneSamples] = libraryDropouts(input, 1, 1);
    const ToolRun one = runTool({"--info", "--start", "1", "--length", "1", input});
    EXPECT_NE(one.out.find("dropouts:          " + std::to_string(oneRuns) + " runs, " + std::to_string(oneSamples) +
                           " samples in the active picture, in 1 of 1 frames (1 to 1)\n"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find("field phase IDs:   3 4 (fields 3 to 4)\n"), std::string::npos) << one.out;
}

TEST_F(InfoTest, InfoOfAnNtscCaptureSaysWhetherPhaseCompensationIsNeeded) {
    const ToolRun run = runTool({"--info", capture("cap", options(synth::Standard::Ntsc, 1))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The measured burst figures are left out of the comparison; the label and the verdict on
    // either side of them are what is checked.
    EXPECT_NE(run.out.find("burst phase:       "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" lines; phase compensation not needed\n"), std::string::npos) << run.out;
}

TEST_F(InfoTest, InfoTakesOnlyTheInput) {
    const std::string input = capture("cap", options(synth::Standard::Ntsc, 1));
    const ToolRun run = runTool({"--info", input, path("out.y4m")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--info takes one INPUT and no OUTPUT"), std::string::npos) << run.err;
}

TEST_F(InfoTest, SnapshotIsAnRgbPngOfTheDecodedFrame) {
    synth::Options o = options(synth::Standard::Pal, 3);
    o.pattern = synth::Pattern::Flat;
    // Flat mid grey makes the expected pixel easy to derive: 0.5 x 255 = 127.5, so about 128 in
    // each channel wherever the picture is sampled.
    o.flatColour = {0.5f, 0.5f, 0.5f};
    const std::string input = capture("cap", o);
    const ToolRun run = runTool({"--decoder", "mono", "--snapshot", "2:" + path("snap.png"), input, "/dev/null"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Png png = readPng(path("snap.png"));
    ASSERT_TRUE(png.valid);
    EXPECT_EQ(png.width, 922u);
    EXPECT_EQ(png.height, 576u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    // Pixels 259 wide and 311 tall.
    EXPECT_EQ(png.xPerUnit, 311u);
    // PNG stores pixels per unit, the inverse of pixel size, so the two numbers swap places: the
    // narrower the pixel, the more of them fit.
    EXPECT_EQ(png.yPerUnit, 259u);
    for (const size_t y : {100, 288, 500})
        for (const size_t x : {100, 461, 800})
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(png.rows[y][x * 3 + c], 128, 4) << x << "," << y;
    // Once the snapshot is finished, nothing may remain under the .part name.
    EXPECT_FALSE(std::filesystem::exists(path("snap.png.part")));
}

// A repeated --snapshot adds to the list; it does not replace the one given before.
TEST_F(InfoTest, EverySnapshotGivenIsWritten) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 2));
    const ToolRun run = runTool({"--decoder", "mono", "--snapshot", "0:" + path("first.png"), "--snapshot",
                                 "1:" + path("second.png"), input, "/dev/null"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(readPng(path("first.png")).valid);
    EXPECT_TRUE(readPng(path("second.png")).valid);
}

// Frame 2 is the first one past the end of a two-frame capture. That neither file exists shows the
// number is checked before an output is created.
TEST_F(InfoTest, SnapshotOfAFramePastTheEndFailsBeforeAnyOutput) {
    const std::string input = capture("cap", options(synth::Standard::Pal, 2));
    const ToolRun run = runTool({"--decoder", "mono", "--snapshot", "2:" + path("snap.png"), input, path("out.y4m")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--snapshot: frame 2 is past the last frame (1)"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("snap.png")));
    EXPECT_FALSE(std::filesystem::exists(path("out.y4m")));
}

}  // namespace
}  // namespace tsr::test
