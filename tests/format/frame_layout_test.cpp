/*
 * Feeds file sizes, sample widths and optional frame counts to the layout resolver, then checks
 * how a field's row range becomes a byte range plus padding in a frame-native file. Tables drive
 * most checks, with sizes built from samples per frame times two bytes. Warnings are part of the
 * contract, so a log capture has to exist before the call it observes. The two halves meet in the
 * difference between layouts: a frame-native frame can end before its second field has all its
 * rows.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "format/frame_layout.h"
#include "log_capture.h"

namespace {

using tsr::format::FrameLayout;
using tsr::format::SignalState;
using tsr::format::VideoStandard;

// Both messages are compared in full, so rewording either in the resolver needs the same edit
// here.
const char* const kBoth =
    "resolveFrameLayout: file size matches both the frame-native and field-raster totals; assuming field raster";
const char* const kNeither =
    "resolveFrameLayout: file size matches neither the frame-native nor the field-raster total; assuming field "
    "raster";

TEST(FrameLayout, AutoDetection) {
    const auto& pal = tsr::format::getVideoStandard(VideoStandard::PAL);
    // One PAL frame is 709379 samples as a native frame, but 2 * 313 * 1135 = 710510 samples as
    // two full field rasters. The 1131-sample gap is what lets a file size tell the layouts apart.
    const int64_t native = 709379 * 2;
    const int64_t raster = 710510 * 2;
    // The smallest size that is a whole number of frames in both layouts. The two sample counts
    // share no factor, so it holds 710510 native frames or 709379 raster frames, and a frame count
    // can decide between them.
    const int64_t both = std::lcm(native, raster);
    struct Case {
        SignalState state;
        int64_t size;
        std::optional<int64_t> frames;
        FrameLayout expected;
        const char* warning;
    };
    // Size 0 divides evenly by both totals yet must count as matching neither. Adding 2 bytes to
    // three native frames leaves one spare sample, which is enough to lose the match.
    const Case cases[] = {
        {SignalState::STANDARD_TBC_LOCKED, 3 * native, std::nullopt, FrameLayout::FRAME_NATIVE, nullptr},
        {SignalState::STANDARD_TBC_UNLOCKED, 3 * raster, std::nullopt, FrameLayout::FIELD_RASTER, nullptr},
        {SignalState::STANDARD_TBC_LOCKED, 0, std::nullopt, FrameLayout::FIELD_RASTER, kNeither},
        {SignalState::STANDARD_TBC_LOCKED, 3 * native + 2, std::nullopt, FrameLayout::FIELD_RASTER, kNeither},
        {SignalState::STANDARD_TBC_LOCKED, both, std::nullopt, FrameLayout::FIELD_RASTER, kBoth},
        // A frame count settles what the size alone cannot.
        {SignalState::STANDARD_TBC_LOCKED, both, both / native, FrameLayout::FRAME_NATIVE, nullptr},
        {SignalState::STANDARD_TBC_LOCKED, both, both / raster, FrameLayout::FIELD_RASTER, nullptr},
        // A count that fits neither falls back to the size.
        {SignalState::STANDARD_TBC_LOCKED, 3 * native, 5, FrameLayout::FRAME_NATIVE, nullptr},
        {SignalState::STANDARD_TBC_LOCKED, 3 * native, 0, FrameLayout::FRAME_NATIVE, nullptr},
        // Only standard decoder-compatible signals are detected.
        {SignalState::STANDARD_RAW, 3 * native, std::nullopt, FrameLayout::FIELD_RASTER, nullptr},
        {SignalState::NONSTANDARD_TBC_LOCKED, 3 * native, 3, FrameLayout::FIELD_RASTER, nullptr},
        {SignalState::NONSTANDARD_RAW, 0, std::nullopt, FrameLayout::FIELD_RASTER, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the line count below tied to a single call.
        tsr::test::LogCapture log;
        EXPECT_EQ(tsr::format::resolveFrameLayout(FrameLayout::AUTO, pal, c.state, 2, c.size, c.frames), c.expected)
            << c.size;
        if (c.warning) {
            // The assertion must stop the test here, since the next checks index the first line.
            ASSERT_EQ(log.lines().size(), 1u) << c.size;
            EXPECT_EQ(log.lines()[0].level, TSR_LOG_WARN);
            EXPECT_EQ(log.lines()[0].text, c.warning);
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.size;
        }
    }
}

TEST(FrameLayout, RequestedLayoutStandsAndBadSampleWidthMatchesNothing) {
    const auto& ntsc = tsr::format::getVideoStandard(VideoStandard::NTSC);
    // This capture spans the whole test, so its counts accumulate: no lines after the two explicit
    // requests, one after the zero-width call.
    tsr::test::LogCapture log;
    EXPECT_EQ(tsr::format::resolveFrameLayout(FrameLayout::FRAME_NATIVE, ntsc, SignalState::NONSTANDARD_RAW, 2, 1),
              FrameLayout::FRAME_NATIVE);
    // The size is exactly one native NTSC frame, yet the explicit request wins without a warning.
    EXPECT_EQ(tsr::format::resolveFrameLayout(FrameLayout::FIELD_RASTER, ntsc, SignalState::STANDARD_TBC_LOCKED, 2,
                                              477750 * 2),
              FrameLayout::FIELD_RASTER);
    EXPECT_TRUE(log.lines().empty());
    // At two bytes per sample this size and count would fit one native frame. A width of 0 gives
    // no usable frame size, so the result is the raster fallback with a warning.
    EXPECT_EQ(tsr::format::resolveFrameLayout(FrameLayout::AUTO, ntsc, SignalState::STANDARD_TBC_LOCKED, 0,
                                              477750 * 2, 1),
              FrameLayout::FIELD_RASTER);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, kNeither);
    EXPECT_EQ(tsr::format::resolveFrameLayout(FrameLayout::AUTO, ntsc, SignalState::STANDARD_TBC_LOCKED, 2,
                                              477750 * 2 * 4),
              FrameLayout::FRAME_NATIVE);
}

// Field n lies in frame n / 2, and an odd field starts 313 rows into a PAL frame or 263 into an
// NTSC or PAL_M one. Field 3, row 312 in PAL is therefore row 625 of frame 1, where only 709379 -
// 625 * 1135 = 4 samples are stored and 1131 are padded.
TEST(FrameLayout, FrameNativeReadPlans) {
    struct Case {
        VideoStandard standard;
        int64_t field;
        // Both ends are inclusive, so 40..89 is 50 rows and a last row one below the first is an
        // empty range.
        int32_t firstRow, lastRow;
        // Offset and length are in bytes but pad is in samples; length / 2 + pad equals the
        // requested rows times the row width.
        int64_t offset, length, pad;
    };
    const Case cases[] = {
        // The second field of a PAL frame runs 1131 samples past the frame's end.
        {VideoStandard::PAL, 1, 0, 312, 313 * 1135 * 2, (709379 - 313 * 1135) * 2, 1131},
        {VideoStandard::PAL, 0, 0, 312, 0, 313 * 1135 * 2, 0},
        {VideoStandard::PAL, 2, 40, 89, (709379 + 40 * 1135) * 2, 50 * 1135 * 2, 0},
        {VideoStandard::PAL, 3, 312, 312, (709379 + 625 * 1135) * 2, 4 * 2, 1131},
        {VideoStandard::PAL, 1, 10, 11, (313 + 10) * 1135 * 2, 2 * 1135 * 2, 0},
        {VideoStandard::NTSC, 1, 0, 262, 263 * 910 * 2, (477750 - 263 * 910) * 2, 910},
        {VideoStandard::NTSC, 5, 1, 1, (2 * 477750 + 264 * 910) * 2, 910 * 2, 0},
        {VideoStandard::PAL_M, 1, 262, 262, 477225 * 2, 0, 909},
        // An empty range reads and pads nothing.
        {VideoStandard::PAL, 1, 5, 4, (313 + 5) * 1135 * 2, 0, 0},
    };
    for (const Case& c : cases) {
        const auto plan = tsr::format::planFrameNativeFieldRead(tsr::format::getVideoStandard(c.standard), c.field,
                                                                c.firstRow, c.lastRow, 2);
        SCOPED_TRACE(std::to_string(c.field) + " rows " + std::to_string(c.firstRow) + ".." +
                     std::to_string(c.lastRow));
        EXPECT_EQ(plan.byteOffset, c.offset);
        EXPECT_EQ(plan.byteLength, c.length);
        EXPECT_EQ(plan.padSamples, c.pad);
    }
}

}  // namespace
