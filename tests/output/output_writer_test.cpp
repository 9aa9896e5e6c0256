/*
 * Checks how ComponentFrame::init sizes and clears a reused frame, and how OutputWriter derives
 * padding, colour conversion, stream headers and black from its settings. A frame takes its
 * geometry from VideoParameters and may be told which window the decoder will write, so that init
 * need not clear it. A writer gets parameters and configuration through updateConfiguration and is
 * then queried or asked to convert. The poison switch and the log callback live outside these
 * objects, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output_fixture.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::metadata::VideoParameters;
using tsr::metadata::VideoSystem;
using tsr::output::ComponentFrame;
using tsr::output::OutputWriter;
using tsr::output::PixelFormat;

TEST(ComponentFrame, InitSizesPlanesAndClearsResults) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    ComponentFrame frame;
    // Fields start with non-default values so that a result init forgot to clear would show.
    frame.chromaRowComponent.assign(9, 1);
    frame.lineSequential = true;
    frame.chromaIdent.meanConfidence = 0.7;
    frame.clickSpans.push_back({1, 2, 3});
    frame.clickThresholds = {true, 9.0, 1.5};
    frame.init(params, false);
    EXPECT_EQ(frame.width, 16);
    EXPECT_EQ(frame.height, 9);
    // 144 is 16 × 9 samples.
    EXPECT_EQ(frame.y, std::vector<double>(144, 0.0));
    EXPECT_EQ(frame.u, std::vector<double>(144, 0.0));
    EXPECT_EQ(frame.v, std::vector<double>(144, 0.0));
    EXPECT_TRUE(frame.chromaRowComponent.empty());
    EXPECT_TRUE(frame.clickSpans.empty());
    EXPECT_FALSE(frame.lineSequential);
    EXPECT_EQ(frame.chromaIdent.meanConfidence, 0.0);
    EXPECT_FALSE(frame.clickThresholds.valid);
    EXPECT_EQ(frame.clickThresholds.envelopeDipDb, 0.0);

    frame.init(params, true);
    EXPECT_EQ(frame.y.size(), 144u);
    EXPECT_TRUE(frame.u.empty());
    // Zero capacity means the chroma storage was released; clear() alone would keep room for 144
    // samples.
    EXPECT_EQ(frame.u.capacity(), 0u);
    EXPECT_TRUE(frame.v.empty());
    EXPECT_FALSE(frame.hasChroma());
}

// A written window keeps what the planes held (NaN under the poison) and only the rest is zeroed.
TEST(ComponentFrame, InitClearsOnlyOutsideTheWrittenWindows) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    // Rows 2 to 5 inclusive and samples 3 to 10, as the end sample is exclusive.
    const tsr::output::PlaneWindow window{2, 5, 3, 11};
    for (const bool poison : {false, true}) {
        SCOPED_TRACE(poison);
        ComponentFrame frame = tsr::test::patternFrame(params);
        // Copied before init, since the plane is about to be reused.
        const std::vector<double> before = frame.y;
        tsr::output::setUnwrittenPoison(poison);
        // The single window applies to luma. Chroma has none, so it is expected to be zero
        // throughout.
        frame.init(params, false, window);
        // Switched off straight after init so that later frames are not poisoned.
        tsr::output::setUnwrittenPoison(false);
        for (int32_t r = 0; r < frame.height; ++r) {
            for (int32_t c = 0; c < frame.width; ++c) {
                const size_t i = static_cast<size_t>(r) * frame.width + c;
                const bool inside = r >= 2 && r <= 5 && c >= 3 && c < 11;
                EXPECT_EQ(frame.u[i], 0.0);
                if (!inside) EXPECT_EQ(frame.y[i], 0.0) << r << "," << c;
                else if (poison) EXPECT_TRUE(std::isnan(frame.y[i])) << r << "," << c;
                else EXPECT_EQ(frame.y[i], before[i]) << r << "," << c;
            }
        }
    }
}

// Each decode writes every sample of the window it passes to init and nothing outside (or, with
// no window, anything); after every init, all outside the window is zero however the inits before
// went, though an init after one with the same window may find it so and leave it.
TEST(ComponentFrame, InitZeroesOutsideTheWindowAfterAnyDecodeBefore) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    VideoParameters wider = params;
    // A new width changes the row stride, so samples left in the old planes no longer line up with
    // the window.
    wider.fieldWidth = 20;
    const tsr::output::PlaneWindow a{2, 5, 3, 11};
    // Neither window contains the other: a reaches samples 9 and 10, b reaches rows 1 and 6 and
    // sample 2. Going from a to b must therefore clear leftovers at samples 9 and 10.
    const tsr::output::PlaneWindow b{1, 6, 2, 9};
    struct Step {
        const VideoParameters* params;
        bool lumaOnly;
        std::optional<tsr::output::PlaneWindow> window;
    };
    // The order matters because one frame goes through the whole list: a repeated window, a
    // changed one, a full write without a window, a luma-only pass, the return of chroma, and a
    // change of width and back.
    const Step steps[] = {{&params, false, a},      {&params, false, a}, {&params, false, b},
                          {&params, false, {}},     {&params, false, b}, {&params, true, b},
                          {&params, false, b},      {&wider, false, b},  {&params, false, b}};
    ComponentFrame frame;
    double value = 1.0;
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        const Step& step = steps[n];
        // The two window arguments cover luma and chroma, here with the same area.
        frame.init(*step.params, step.lumaOnly, step.window, step.window);
        const tsr::output::PlaneWindow all{0, frame.height - 1, 0, frame.width};
        // Without a window the loop below writes the full frame, which leaves the next init the
        // most to clear.
        const tsr::output::PlaneWindow w = step.window.value_or(all);
        for (std::vector<double>* plane : {&frame.y, &frame.u, &frame.v}) {
            // u and v have no samples after a luma-only init, so the loops skip them.
            const bool absent = step.lumaOnly && plane != &frame.y;
            ASSERT_EQ(plane->size(), absent ? 0u : static_cast<size_t>(frame.width) * frame.height);
            for (int32_t r = 0; r < frame.height && !absent; ++r) {
                for (int32_t c = 0; c < frame.width; ++c) {
                    double& sample = (*plane)[static_cast<size_t>(r) * frame.width + c];
                    if (r >= w.firstRow && r <= w.lastRow && c >= w.firstSample && c < w.endSample) {
                        // Stands in for the decoder. The value is non-zero, so anything left
                        // outside a later window fails the zero check.
                        sample = value;
                    } else {
                        EXPECT_EQ(sample, 0.0) << r << "," << c;
                    }
                }
            }
        }
        value += 1.0;
    }
}

TEST(ComponentFrame, InitOnUnsetGeometryGivesAnEmptyFrame) {
    ComponentFrame frame;
    // Default parameters carry no usable size; init has to settle on 0 × 0 with empty planes.
    frame.init(VideoParameters{}, false);
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    EXPECT_TRUE(frame.y.empty());
}

// left and right add up to what the width needs to reach the multiple, top and bottom likewise for
// the height.
struct PaddingCase {
    int32_t activeWidth, activeHeight, multiple;
    int32_t left, right, top, bottom;
};

TEST(OutputWriter, PaddingGrowsOddSizesBeforeAndEvenSizesAfter) {
    // Growth goes one sample at a time: an odd size grows before the picture, an even size after
    // it. Width 5 to 1024 needs 1019 samples and starts odd, so the left side gets 510 and the
    // right 509. The 1 << 30 case expects the same split where counting step by step would take
    // about a billion steps.
    const PaddingCase cases[] = {
        {701, 576, 8, 2, 1, 0, 0},   // 701 → 702 left, 703 right, 704 left
        {701, 575, 1, 0, 0, 0, 0},   // no padding with a multiple of 1
        {760, 487, 8, 0, 0, 1, 0},   // 487 → 488 on top
        {758, 485, 16, 5, 5, 6, 5},  // 758 even first: right, left, right, ...
        {5, 3, 1024, 510, 509, 511, 510},
        {1, 1, 2, 1, 0, 1, 0},
        {1, 2, 1 << 30, 536870912, 536870911, 536870911, 536870911},  // unchecked multiple: no long loop
    };
    for (const PaddingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.activeWidth << "x" << c.activeHeight << " multiple " << c.multiple);
        VideoParameters params = tsr::test::smallVideoParameters();
        params.fieldWidth = 1135;
        params.fieldHeight = 313;
        params.activeVideoStart = 10;
        params.activeVideoEnd = 10 + c.activeWidth;
        params.firstActiveFrameLine = 20;
        // The last line is inclusive, hence the −1, while activeVideoEnd is exclusive.
        params.lastActiveFrameLine = 20 + c.activeHeight - 1;
        const OutputWriter w = tsr::test::makeWriter(params, PixelFormat::YUV444P16, c.multiple);
        EXPECT_EQ(w.activeWidth(), c.activeWidth);
        EXPECT_EQ(w.activeHeight(), c.activeHeight);
        EXPECT_EQ(w.leftPadding(), c.left);
        EXPECT_EQ(w.rightPadding(), c.right);
        EXPECT_EQ(w.topPadding(), c.top);
        EXPECT_EQ(w.bottomPadding(), c.bottom);
        EXPECT_EQ(w.outputWidth(), c.activeWidth + c.left + c.right);
        EXPECT_EQ(w.outputHeight(), c.activeHeight + c.top + c.bottom);
        EXPECT_EQ(w.outputWidth() % c.multiple, 0);
        EXPECT_EQ(w.outputHeight() % c.multiple, 0);
    }
}

// Unchecked geometry: padding that would carry a size past the 32-bit range is left out.
TEST(OutputWriter, PaddingNeverLeavesThe32BitRange) {
    VideoParameters params = tsr::test::smallVideoParameters();
    params.activeVideoStart = 0;
    params.activeVideoEnd = INT32_MAX - 10;  // 11 short of a multiple of 1024
    params.fieldHeight = INT32_MAX;
    params.firstActiveFrameLine = 1;
    params.lastActiveFrameLine = INT32_MAX - 1;  // 1 short of a multiple of 1024
    const OutputWriter w = tsr::test::makeWriter(params, PixelFormat::GRAY16, 1024);
    // Width 2147483637 would have to grow by 11 to 2147483648, one past INT32_MAX, so it stays
    // unpadded even though it is not a multiple of 1024.
    EXPECT_EQ(w.leftPadding() + w.rightPadding(), 0);
    EXPECT_EQ(w.outputWidth(), INT32_MAX - 10);
    EXPECT_EQ(w.topPadding() + w.bottomPadding(), 0);
    EXPECT_EQ(w.outputHeight(), INT32_MAX - 1);
    EXPECT_NO_THROW(w.printOutputInfo());
}

TEST(OutputWriter, ResolvesColourConversionFromPrecisions) {
    OutputWriter::Configuration config;
    config.colorDifferencePrecision = tsr::color::ColorDifferencePrecision::Classic;
    config.broadcastScalingPrecision = tsr::color::BroadcastScalingPrecision::Classic;
    OutputWriter w;
    w.updateConfiguration(tsr::test::smallVideoParameters(), config);
    EXPECT_EQ(w.colorConversion().kR, 0.3);
    EXPECT_EQ(w.colorConversion().uScale, 0.493);
    // Defaults: modern differences, scientific scaling.
    EXPECT_EQ(OutputWriter::Configuration{}.paddingAmount, 1);
    EXPECT_EQ(OutputWriter::Configuration{}.pixelFormat, PixelFormat::YUV444P16);
    // Reconfiguring the same writer must replace the classic coefficients resolved above.
    w.updateConfiguration(tsr::test::smallVideoParameters(), OutputWriter::Configuration{});
    EXPECT_EQ(w.colorConversion().kR, 0.299);
    EXPECT_EQ(w.colorConversion().uScale, 0.49211104112248355);
}

TEST(OutputWriter, PixelNames) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    EXPECT_EQ(tsr::test::makeWriter(params, PixelFormat::RGB48).getPixelName(), "RGB48");
    EXPECT_EQ(tsr::test::makeWriter(params, PixelFormat::YUV444P16).getPixelName(), "YUV444P16");
    EXPECT_EQ(tsr::test::makeWriter(params, PixelFormat::GRAY16).getPixelName(), "GRAY16");
    EXPECT_EQ(tsr::test::makeWriter(params, PixelFormat::YUV440P16).getPixelName(), "YUV440P16");
    // A value without a known name yields text instead of an error.
    EXPECT_EQ(tsr::test::makeWriter(params, static_cast<PixelFormat>(4)).getPixelName(), "unknown");
}

// firstLine and lines set the active rows; padding is the multiple the size must reach.
struct HeaderCase {
    VideoSystem system;
    bool widescreen;
    int32_t firstLine, lines, padding;
    PixelFormat format;
    const char* expected;
};

TEST(OutputWriter, Yuv4mpegStreamHeaders) {
    // The field order follows the parity of the first active line minus the top padding: 40 gives
    // It, 41 gives Ib, 45 − 1 gives It and 44 − 1 gives Ib. The A ratio depends on the system and
    // on widescreen, and F is 30000:1001 for NTSC and PAL_M but 25:1 for PAL and SECAM.
    const HeaderCase cases[] = {
        {VideoSystem::NTSC, false, 40, 488, 1, PixelFormat::YUV444P16,
         "YUV4MPEG2 W760 H488 F30000:1001 It A352:413 C444p16 XCOLORRANGE=LIMITED\n"},
        {VideoSystem::PAL_M, true, 41, 488, 1, PixelFormat::GRAY16,
         "YUV4MPEG2 W760 H488 F30000:1001 Ib A25:22 Cmono16 XCOLORRANGE=LIMITED\n"},
        {VideoSystem::PAL, false, 44, 576, 1, PixelFormat::YUV444P16,
         "YUV4MPEG2 W760 H576 F25:1 It A259:311 C444p16 XCOLORRANGE=LIMITED\n"},
        // 575 lines grow one row on top: the odd first line now starts on an even output row.
        {VideoSystem::SECAM, true, 45, 575, 8, PixelFormat::GRAY16,
         "YUV4MPEG2 W760 H576 F25:1 It A865:779 Cmono16 XCOLORRANGE=LIMITED\n"},
        {VideoSystem::PAL, false, 44, 575, 8, PixelFormat::YUV444P16,
         "YUV4MPEG2 W760 H576 F25:1 Ib A259:311 C444p16 XCOLORRANGE=LIMITED\n"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.expected);
        VideoParameters params = tsr::test::smallVideoParameters(c.system);
        params.fieldWidth = 910;
        params.fieldHeight = 313;
        params.activeVideoStart = 100;
        // 860 − 100 gives the W760 of the expected headers.
        params.activeVideoEnd = 860;
        params.firstActiveFrameLine = c.firstLine;
        params.lastActiveFrameLine = c.firstLine + c.lines - 1;
        params.isWidescreen = c.widescreen;
        OutputWriter::Configuration config;
        config.pixelFormat = c.format;
        config.paddingAmount = c.padding;
        // Without this flag both header calls return empty strings.
        config.outputY4m = true;
        OutputWriter w;
        w.updateConfiguration(params, config);
        EXPECT_EQ(w.getStreamHeader(), c.expected);
        EXPECT_EQ(w.getFrameHeader(), "FRAME\n");
    }
}

TEST(OutputWriter, Yuv4mpegHeadersOffOrUnsupported) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    // With the flag off, RGB48 is no problem: the headers are empty and nothing is thrown.
    const OutputWriter off = tsr::test::makeWriter(params, PixelFormat::RGB48);
    EXPECT_EQ(off.getStreamHeader(), "");
    EXPECT_EQ(off.getFrameHeader(), "");
    for (PixelFormat format : {PixelFormat::RGB48, PixelFormat::YUV440P16}) {
        OutputWriter::Configuration config;
        config.pixelFormat = format;
        config.outputY4m = true;
        OutputWriter w;
        // Configuring an unsupported format is outside the try block because it is expected to
        // succeed; the error comes when the stream header is requested.
        w.updateConfiguration(params, config);
        try {
            (void)w.getStreamHeader();
            ADD_FAILURE() << "expected an error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "pixel format not supported in yuv4mpeg header");
        }
    }
}

// Log callback that stores a copy of the text in the vector passed as user. The level and the
// number are ignored.
void captureMessage(tsr_log_level, uint32_t, const char* message, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(message);
}

TEST(OutputWriter, PrintOutputInfoLogsOneLine) {
    std::vector<std::string> messages;
    tsr_set_log_callback(captureMessage, &messages);
    tsr_set_log_level(TSR_LOG_INFO);
    tsr::test::makeWriter(tsr::test::smallVideoParameters(), PixelFormat::GRAY16, 4).printOutputInfo();
    // Unregister before the assertions: ASSERT_EQ returns early on failure and would otherwise
    // leave the logger with a pointer to the destroyed vector.
    tsr_set_log_callback(nullptr, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // The first size is the full frame, the second the output after padding: 10 × 7 active samples
    // grown to multiples of 4.
    EXPECT_EQ(messages[0], "Input video of 16 x 9 will be colourised and trimmed to 12 x 8 GRAY16 frames");
}

TEST(OutputWriter, FillBlackPerFormat) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const size_t plane = 10 * 7;
    // Filled with 1, which is black in none of the formats, so samples left unwritten are noticed.
    std::vector<uint16_t> buffer(3 * plane, 1);
    tsr::test::makeWriter(params, PixelFormat::YUV444P16).fillBlack(buffer);
    EXPECT_EQ(buffer[0], 4096);
    EXPECT_EQ(buffer[plane - 1], 4096);
    // Neutral chroma is the mid code 32768, not 0; RGB black further down is 0 in all channels.
    EXPECT_EQ(buffer[plane], 32768);
    EXPECT_EQ(buffer[3 * plane - 1], 32768);
    tsr::test::makeWriter(params, PixelFormat::RGB48).fillBlack(buffer);
    EXPECT_EQ(buffer, std::vector<uint16_t>(3 * plane, 0));
    // GRAY16 has a single plane, so the buffer is cut to that size before the call.
    buffer.assign(plane, 1);
    tsr::test::makeWriter(params, PixelFormat::GRAY16).fillBlack(buffer);
    EXPECT_EQ(buffer, std::vector<uint16_t>(plane, 4096));
}

TEST(OutputWriter, RefusesFramesThatDoNotFit) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const OutputWriter yuv = tsr::test::makeWriter(params, PixelFormat::YUV444P16);
    std::vector<uint16_t> out;
    tsr::output::FloatPlanes planes;

    // 4:4:0 reads chroma rows, which a luma-only frame lacks.
    ComponentFrame lumaOnly = tsr::test::patternFrame(params, true);
    // One entry per frame row, so the missing chroma planes are what the error is about.
    lumaOnly.chromaRowComponent.assign(static_cast<size_t>(lumaOnly.height), 0);
    const OutputWriter yuv440 = tsr::test::makeWriter(params, PixelFormat::YUV440P16);
    try {
        yuv440.convertToFloat440(lumaOnly, planes);
        ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "component frame has no chroma planes");
    }
    EXPECT_THROW(yuv440.convert440(lumaOnly, out), std::runtime_error);
    ComponentFrame halfChroma = tsr::test::patternFrame(params);
    // A frame with U but no V is refused, whereas one lacking both converts as zero chroma in this
    // format.
    halfChroma.v.clear();
    EXPECT_THROW(yuv.convert(halfChroma, out), std::runtime_error);

    VideoParameters smaller = params;
    // Just the frame gets the smaller height. The writer keeps the original parameters and still
    // needs rows down to 7.
    smaller.fieldHeight = 4;
    ComponentFrame shortFrame = tsr::test::patternFrame(smaller);
    try {
        yuv.convert(shortFrame, out);
        ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "component frame does not cover the active window");
    }
    VideoParameters inverted = params;
    // Start equal to end makes the active width zero, which must be refused even though the frame
    // itself is a normal one.
    inverted.activeVideoEnd = inverted.activeVideoStart;
    const ComponentFrame frame = tsr::test::patternFrame(params);
    EXPECT_THROW(tsr::test::makeWriter(inverted, PixelFormat::GRAY16).convert(frame, out), std::runtime_error);
}

}  // namespace
