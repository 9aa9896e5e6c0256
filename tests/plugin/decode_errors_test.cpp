/*
 * Feeds the decode filter one bad argument set after another and compares the whole error text,
 * then checks that a SECAM decode of a full-height PAL window gets past the line count rule. Each
 * case fills an empty argument map, invokes the filter and expects no clip plus one exact message.
 * Those messages come both from the filter's own checks and from library calls, whose function
 * name then follows the filter's prefix, so rewording either side means updating the table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "plugin_fixtures.h"
#include "tessaro/tessaro.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The row sample the library gives a standard sample of the capture.
int32_t rowSampleOf(const std::string& path, int32_t standardSample) {
    tsr_video* video = nullptr;
    EXPECT_EQ(tsr_video_open_composite(path.c_str(), nullptr, nullptr, &video), TSR_OK);
    // A value no row sample can have, so a failed conversion does not pass for sample 0.
    int32_t row = -1;
    EXPECT_EQ(tsr_video_standard_sample_to_row_sample(video, standardSample, &row), TSR_OK);
    tsr_video_free(video);
    return row;
}

// One row of the failure table. The message is a function, so text that depends on a capture is
// worked out when the case is checked, not while the table is built.
struct CreationFailure {
    const char* name;
    std::function<void(Args&)> arguments;
    std::function<std::string()> message;  // the whole error text
};

TEST(DecodeCreation, EachFailureNamesItsCause) {
    const std::string pal = palCapture();
    const std::string ntsc = ntscCapture();
    // No file is created under this name.
    const std::string missing = (captureDir() / "missing.tbc").string();
    // Builds a message function for fixed text. The inner lambda holds its own copy of the string,
    // so it stays valid after the outer call returns.
    const auto text = [](std::string message) { return [message] { return "decode_4fsc_video: " + message; }; };

    const CreationFailure cases[] = {
        {"three sources",
         [&](Args& a) { a.set("composite_or_luma_source", pal).set("chroma_or_pb_source", pal).set("pr_source", pal); },
         text("component video mode (3 separate sources) is not yet supported")},
        {"missing capture", [&](Args& a) { a.set("composite_or_luma_source", missing); },
         text("tsr_video_open_composite: file does not exist: " + missing)},
        {"missing chroma file",
         [&](Args& a) { a.set("composite_or_luma_source", pal).set("chroma_or_pb_source", missing); },
         text("tsr_video_open_yc: luma/chroma file does not exist")},
        {"missing extra capture",
         [&](Args& a) {
             // The main source is good, so the error has to come from adding the extra one.
             a.set("composite_or_luma_source", pal).set("dropout_composite_or_luma_extra_sources", missing);
         },
         text("tsr_video_add_extra_source_composite: file does not exist: " + missing)},
        {"unknown decoder", [&](Args& a) { a.set("composite_or_luma_source", pal).set("decoder", "Mono"); },
         text("Unknown decoder: Mono; accepted: auto, mono, ntsc1d, ntsc2d, ntsc3d, ntsc3dnoadapt, pal2d, transform2d, "
              "transform3d, secam, zel2d, zel3d; with model_path: nntransform3d, mervik2_color_cnn, mervik2_luma_sep, "
              "mervik2_luma_sep_frame")},
        {"sample a row before the line",
         [&](Args& a) { a.set("composite_or_luma_source", pal).set("first_active_sample", -1135); },
         text("Active sample -1135 is more than one 1135-sample row away from the start of the digital active "
              "line")},
        {"sample a row after the line",
         [&](Args& a) { a.set("composite_or_luma_source", ntsc).set("last_active_sample", 910); },
         text("Active sample 910 is more than one 910-sample row away from the start of the digital active line")},
        {"sample range across the row end",
         [&](Args& a) {
             // -1 counts back from the row end: 1135 - 1 = 1134. The request is thus 0..1134, a
             // whole row, which crosses a row boundary in the source's own alignment.
             a.set("composite_or_luma_source", pal).set("first_active_sample", 0).set("last_active_sample", -1);
         },
         [&] {
             // The two row samples depend on how the capture is aligned, so they are asked of the
             // library rather than written down.
             return "decode_4fsc_video: Active sample range 0..1134 runs off the end of the source's rows: in the "
                    "source's own alignment they are samples " +
                    std::to_string(rowSampleOf(pal, 0)) + " and " + std::to_string(rowSampleOf(pal, 1134)) +
                    " of a 1135-sample row";
         }},
        {"lines in field order",
         [&](Args& a) {
             // In numeric order this looks like a valid range, but 283 is the top line of the
             // woven NTSC frame and 263 the bottom one.
             a.set("composite_or_luma_source", ntsc).set("first_active_line", 263).set("last_active_line", 283);
         },
         text("Active line 263 sits below line 283 in the woven frame, so they are not a top-to-bottom range. The "
              "first bound names the window's topmost line, and the two fields' line numbers interleave rather "
              "than run down the raster (this system's standard window is 283..263)")},
        {"line outside the frame", [&](Args& a) { a.set("composite_or_luma_source", pal).set("first_active_line", 0); },
         text("tsr_video_signal_line_to_frame_line: signal_line out of range [1, (2 * field_height) - 1]")},
        {"unknown colour family",
         [&](Args& a) { a.set("composite_or_luma_source", pal).set("color_family", "bogus"); },
         text("Unknown color_family \"bogus\": accepted gray (or grey), yuv or rgb, in any case")},
        {"RGB from SECAM",
         [&](Args& a) {
             a.set("composite_or_luma_source", pal).set("decoder", "secam").set("color_family", "rgb");
         },
         text("RGB output is not supported for SECAM")},
        {"SECAM 4:4:0 window of 574 lines",
         [&](Args& a) {
             a.set("composite_or_luma_source", pal).set("decoder", "secam").set("last_active_line", 622);
         },
         text("SECAM 4:4:0 output needs an active line count divisible by 4, but lines 23..622 span 574")},
        {"neural decoder without a model",
         [&](Args& a) { a.set("composite_or_luma_source", ntsc).set("decoder", "mervik2_color_cnn"); },
         text("Neural-network decoder selected but no model path was supplied (provide model_path)")},
        {"neural decoder on PAL",
         [&](Args& a) {
             // The model is only a name with no file made for it, so the line system has to be
             // rejected before the model is opened. The precision case below relies on the same
             // order.
             a.set("composite_or_luma_source", pal).set("decoder", "nntransform3d").set("model_path", "m.onnx");
         },
         text("Neural-network decoders are NTSC-only")},
        {"unknown model precision",
         [&](Args& a) {
             a.set("composite_or_luma_source", ntsc)
                 .set("decoder", "mervik2_luma_sep")
                 .set("model_path", "m.onnx")
                 .set("model_precision", "int8");
         },
         text("Unknown model_precision: int8 (expected \"fp32\" or \"fp16\")")},
        {"unknown colour-difference precision",
         [&](Args& a) {
             // The decoder and source are valid, so this string reaches the library and is refused
             // at commit.
             a.set("composite_or_luma_source", pal).set("decoder", "mono").set("color_difference_precision", "exact");
         },
         text("tsr_decoder_commit: unknown color_difference_precision \"exact\"")},
    };
    // All cases share one host, so a failed creation must leave it usable for the next.
    VsCore host;
    for (const CreationFailure& c : cases) {
        Args args;
        c.arguments(args);
        const Result result = host.invoke("decode_4fsc_video", args);
        // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it.
        EXPECT_FALSE(result.clip) << c.name;
        EXPECT_EQ(result.error, c.message()) << c.name;
    }
}

TEST(DecodeCreation, SecamRedeclarationPassesA576LineWindow) {
    VsCore host;
    // Set before the filter is invoked, because the message checked below is logged during
    // creation. The call takes no decoder or host, so the level applies to the library as a whole.
    tsr_set_log_level(TSR_LOG_INFO);
    Args args;
    args.set("composite_or_luma_source", palCapture()).set("decoder", "secam").set("last_active_line", 623);
    const Result result = host.invoke("decode_4fsc_video", args);
    // Only the line count error is ruled out: 576 is 4 * 144. Creation may still fail for some
    // other reason without failing this test.
    EXPECT_THAT(result.error, Not(HasSubstr("divisible by 4")));
    // The library doubts the SECAM declaration of a PAL capture, and says so on the host's log.
    const std::vector<LogLine> doubt = host.logLinesWith("the PAL signature; the SECAM declaration looks wrong");
    // ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(doubt.size(), 1u);
    EXPECT_EQ(doubt[0].type, mtWarning);
}

}  // namespace
}  // namespace tsr::test
