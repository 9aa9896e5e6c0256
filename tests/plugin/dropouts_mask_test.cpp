/*
 * Checks create_dropouts_mask, which turns the AnalogDropoutSpans property of a frame into a grey
 * picture holding the format's maximum on each span and zero elsewhere. blankClip builds a
 * one-frame clip with chosen properties, mask runs the filter on it, and expectMask compares the
 * result with a grid that expectedMask draws from runs written by hand. The tests share one span
 * list and cover sample formats, selection by origin, the properties of the mask, and errors
 * raised at creation or when the frame is requested.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vs_host.h"

namespace tsr::test {
namespace {

// The span list and the expected runs are written for this size: a span ending at 100 has to pass
// the right edge, and row kHeight has to be the first one below the frame.
constexpr int kWidth = 16;
constexpr int kHeight = 8;

// A blank clip of one frame whose properties are set by `props`.
Clip blankClip(VsCore& host, int64_t format, const std::function<void(Args&)>& props) {
    Args blank;
    blank.set("format", format).set("width", kWidth).set("height", kHeight).set("length", 1);
    Result clip = host.invokeIn("com.vapoursynth.std", "BlankClip", blank);
    EXPECT_EQ(clip.error, "");
    // SetFrameProps takes the clip and the new properties as arguments of the same call, so props
    // adds to a map that already holds the clip.
    Args set;
    set.set("clip", clip.clip.node());
    props(set);
    Result withProps = host.invokeIn("com.vapoursynth.std", "SetFrameProps", set);
    EXPECT_EQ(withProps.error, "");
    return std::move(withProps.clip);
}

Result mask(VsCore& host, const Clip& clip, const std::function<void(Args&)>& more = {}) {
    Args args;
    args.set("clip", clip.node());
    if (more) more(args);
    return host.invoke("create_dropouts_mask", args);
}

// Rows and sample ranges of the mask that hold the maximum, drawn by hand.
std::vector<std::vector<bool>> expectedMask(const std::vector<std::vector<int>>& runs) {
    // Each run is {row, first, end} with the end excluded: {1, 2, 5} marks samples 2, 3 and 4 of
    // row 1. Runs must lie inside the frame, because the indexing below does no clipping.
    std::vector<std::vector<bool>> marked(kHeight, std::vector<bool>(kWidth, false));
    for (const std::vector<int>& run : runs)
        for (int x = run[1]; x < run[2]; ++x) marked[run[0]][x] = true;
    return marked;
}

// Sample must be the storage type of the format: uint8_t for 8 bits, uint16_t for 10 and 16 bits,
// float for 32-bit float. The ASSERT macros return from this function only, so the first wrong
// sample ends this comparison while the calling test goes on.
template <typename Sample>
void expectMask(const Frame& frame, const std::vector<std::vector<bool>>& marked, Sample maximum) {
    ASSERT_TRUE(frame.ok()) << frame.error();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(frame.at<Sample>(0, x, y), marked[y][x] ? maximum : Sample{0}) << x << "," << y;
}

// Spans of every kind the filter must handle: kept, cut at the edges, ignored.
const std::vector<int64_t> kSpans = {
    1, 2, 5, 0,        // drawn
    -1, 0, 4, 0,       // row above the frame
    kHeight, 0, 4, 0,  // row below the frame
    2, -3, 2, 0,       // starts left of the frame: 0..2
    3, 8, 100, 0,      // ends right of the frame: 8..16
    4, 5, 5, 0,        // empty
    5, 7, 3, 0,        // reversed
    6, 0, 3, 8,        // a chroma click
};

TEST(DropoutsMask, DrawsTheMaximumOfEachFormatOnEverySpan) {
    const struct {
        const char* name;
        int64_t format;
        int bits;
        int sampleType;
    } cases[] = {{"8-bit", pfGray8, 8, stInteger},
                 {"10-bit", pfGray10, 10, stInteger},
                 {"16-bit YUV", pfYUV420P16, 16, stInteger},
                 {"float RGB", pfRGBS, 32, stFloat}};
    // Of the eight spans in the list, four leave a trace in full or cut to the frame: -3..2
    // becomes 0..2 and 8..100 becomes 8..16. The rows -1 and 8, the empty span and the reversed
    // span must draw nothing.
    const auto marked = expectedMask({{1, 2, 5}, {2, 0, 2}, {3, 8, 16}, {6, 0, 3}});
    VsCore host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = blankClip(host, c.format, [](Args& a) { a.set("AnalogDropoutSpans", kSpans); });
        const Result result = mask(host, clip);
        ASSERT_EQ(result.error, "");
        // The mask has one grey plane even for YUV and RGB input, but keeps the bit depth and
        // sample type of the clip.
        const VSVideoFormat& format = result.clip.info().format;
        EXPECT_EQ(format.colorFamily, cfGray);
        EXPECT_EQ(format.bitsPerSample, c.bits);
        EXPECT_EQ(format.sampleType, c.sampleType);
        const Frame frame = result.clip.frame(0);
        // The maximum follows the depth: 1.0 for float, 255 for 8 bits, and (1 << 10) - 1 = 1023
        // or (1 << 16) - 1 = 65535 for the deeper integers.
        if (c.sampleType == stFloat)
            expectMask<float>(frame, marked, 1.0f);
        else if (c.bits == 8)
            expectMask<uint8_t>(frame, marked, 255);
        else
            expectMask<uint16_t>(frame, marked, static_cast<uint16_t>((1 << c.bits) - 1));
    }
}

// The fourth integer of a span is its origin. In the shared list only the span on row 6 has origin
// 8 and the others have 0, so {8} leaves one run, {0} leaves the other three, and {3} matches
// nothing and gives an empty mask without an error.
TEST(DropoutsMask, OriginsSelectTheSpansDrawn) {
    const struct {
        const char* name;
        std::vector<int64_t> origins;
        std::vector<std::vector<int>> runs;
    } cases[] = {
        {"clicks only", {8}, {{6, 0, 3}}},
        {"metadata only", {0}, {{1, 2, 5}, {2, 0, 2}, {3, 8, 16}}},
        {"no list", {}, {{1, 2, 5}, {2, 0, 2}, {3, 8, 16}, {6, 0, 3}}},
        {"unknown origin", {3}, {}},
    };
    VsCore host;
    const Clip clip = blankClip(host, pfGray16, [](Args& a) { a.set("AnalogDropoutSpans", kSpans); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host refuses an empty origins list: no list means every origin.
        const Result result = mask(host, clip, [&](Args& a) {
            if (!c.origins.empty()) a.set("origins", c.origins);
        });
        ASSERT_EQ(result.error, "");
        expectMask<uint16_t>(result.clip.frame(0), expectedMask(c.runs), 65535);
    }
}

TEST(DropoutsMask, MaskPropertiesDescribeAFullRangeGreyPlane) {
    VsCore host;
    const Clip clip = blankClip(host, pfYUV444P8, [](Args& a) {
        // A property that is present but empty means a frame without dropouts: the mask is all
        // zero, whereas a missing property is an error.
        a.set("AnalogDropoutSpans", std::vector<int64_t>{})
            .set("_Matrix", 5)
            .set("_Primaries", 5)
            .set("_ChromaLocation", 2)
            .set("_ColorRange", 1)
            .set("_FieldBased", 2);
    });
    const Result result = mask(host, clip);
    ASSERT_EQ(result.error, "");
    const Frame frame = result.clip.frame(0);
    expectMask<uint8_t>(frame, expectedMask({}), 255);
    // The two range properties count in opposite directions: full range is 0 in _ColorRange and 1
    // in _Range. The clip came in with _ColorRange 1, so the value has to be replaced and not
    // copied.
    EXPECT_EQ(frame.integer("_ColorRange"), 0);
    EXPECT_EQ(frame.integer("_Range"), 1);
    EXPECT_EQ(frame.integer("_FieldBased"), 2);
    // These describe colour, which a grey mask no longer has. The field order still applies and is
    // kept above.
    for (const char* removed : {"_Matrix", "_Primaries", "_ChromaLocation"}) EXPECT_FALSE(frame.has(removed)) << removed;
}

TEST(DropoutsMask, FramesWithoutUsableSpansFail) {
    const struct {
        const char* name;
        std::function<void(Args&)> props;
        const char* error;
    } cases[] = {
        {"no spans", [](Args& a) { a.set("_Matrix", 1); },
         "create_dropouts_mask: clip has no AnalogDropoutSpans property; decode it with "
         "analog.decode_4fsc_video(annotate_dropouts=1)"},
        {"three integers", [](Args& a) { a.set("AnalogDropoutSpans", std::vector<int64_t>{1, 2, 3}); },
         "create_dropouts_mask: AnalogDropoutSpans length is not a multiple of 4"},
        {"text", [](Args& a) { a.set("AnalogDropoutSpans", std::vector<std::string>{"a", "b", "c", "d"}); },
         "create_dropouts_mask: AnalogDropoutSpans is not an integer array"},
    };
    VsCore host;
    for (const auto& c : cases) {
        const Result result = mask(host, blankClip(host, pfGray8, c.props));
        // The spans belong to frames and not to the clip, so creating the filter succeeds and the
        // error appears only once a frame is requested.
        ASSERT_EQ(result.error, "") << c.name;
        const Frame frame = result.clip.frame(0);
        EXPECT_FALSE(frame.ok()) << c.name;
        EXPECT_THAT(frame.error(), ::testing::HasSubstr(c.error)) << c.name;
    }
}

TEST(DropoutsMask, RejectsClipsItCannotMask) {
    VsCore host;
    const auto clipOf = [&](int64_t format) { return blankClip(host, format, [](Args&) {}); };
    // Each of these formats has a depth that is accepted for the other sample type: pfGrayH is
    // 16-bit float and pfGray32 is 32-bit integer. The filter must therefore look at depth and
    // type together.
    EXPECT_EQ(mask(host, clipOf(pfGrayH)).error, "create_dropouts_mask: clip must be 8-16 bit integer or 32-bit float");
    EXPECT_EQ(mask(host, clipOf(pfGray32)).error, "create_dropouts_mask: clip must be 8-16 bit integer or 32-bit float");

    const Clip a = clipOf(pfGray8);
    const Clip b = clipOf(pfGray16);
    Args splice;
    // Both clips go under the same key, and mismatch lets Splice join formats that differ. The
    // result has no constant format.
    splice.set("clips", a.node()).set("clips", b.node()).set("mismatch", 1);
    const Result variable = host.invokeIn("com.vapoursynth.std", "Splice", splice);
    ASSERT_EQ(variable.error, "");
    EXPECT_EQ(mask(host, variable.clip).error, "create_dropouts_mask: clip must have a constant format");
}

}  // namespace
}  // namespace tsr::test
