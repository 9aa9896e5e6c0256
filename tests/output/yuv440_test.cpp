/*
 * Checks how 4:4:0 output is built from frames in which a row carries only one of the two colour
 * differences. Gathering sorts the active rows by component and by output parity, weaving
 * interleaves the two parities into one chroma plane, and the conversion tests run the whole path
 * through OutputWriter, to 16-bit samples and to floats. The tests that use a frame take it from
 * the same synthetic pattern, so the row numbers worked out for gathering largely hold for the
 * conversions too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/yuv440_rows.h"
#include "output_fixture.h"

namespace {

using tsr::metadata::VideoParameters;
using tsr::output::ComponentFrame;
using tsr::output::FloatPlanes;
using tsr::output::OutputWriter;
using tsr::output::PixelFormat;

// Active frame lines 1 .. 8; like SECAM, each field alternates Db and Dr from line to line.
VideoParameters params440() {
    // Eight active rows give each component four rows, two of each parity, which is what lets the
    // chroma planes weave evenly.
    VideoParameters params = tsr::test::smallVideoParameters();
    params.lastActiveFrameLine = 8;
    return params;
}

// Marks frame rows as Cb (0) or Cr (1). The component changes with the field line, row / 2, so
// rows 0 and 1 are Cb, 2 and 3 are Cr, and 4 and 5 are Cb again. Active row 0 is frame row 1,
// hence Cb falls on active rows 0, 3, 4, 7 and Cr on 1, 2, 5, 6.
ComponentFrame lineSequentialFrame(const VideoParameters& params) {
    ComponentFrame frame = tsr::test::patternFrame(params);
    frame.lineSequential = true;
    for (int32_t row = 0; row < frame.height; ++row) frame.chromaRowComponent.push_back((row / 2) % 2 ? 1 : 0);
    return frame;
}

// Compares the whole message, not a part of it. An exception that is not a runtime_error passes
// through and fails the test on its own.
void expectError(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(Yuv440, GatherSortsRowsByComponentAndParity) {
    ComponentFrame frame = lineSequentialFrame(params440());
    frame.chromaRowComponent[4] = -1;  // active row 3: nothing decoded, skipped
    // The results are active rows, one less than the frame row here: frame row 8 is Cb and appears
    // as 7, under parity 1. Only Cb loses a row to the -1 entry; the other seven keep their
    // places.
    const tsr::output::Rows440 rows = tsr::output::gather440Rows(frame, 1, 8, 0);
    EXPECT_EQ(rows.cb[0], (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(rows.cb[1], (std::vector<int32_t>{7}));
    EXPECT_EQ(rows.cr[0], (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(rows.cr[1], (std::vector<int32_t>{1, 5}));
    // A top padding of one row flips every parity.
    const tsr::output::Rows440 shifted = tsr::output::gather440Rows(frame, 1, 8, 1);
    EXPECT_EQ(shifted.cb[0], (std::vector<int32_t>{7}));
    EXPECT_EQ(shifted.cb[1], (std::vector<int32_t>{0, 4}));
}

TEST(Yuv440, FailsWithoutRowMapOrWithUnevenFields) {
    ComponentFrame frame = lineSequentialFrame(params440());
    frame.chromaRowComponent.resize(8);
    expectError([&] { tsr::output::gather440Rows(frame, 1, 8, 0); },
                "4:4:0 output requires a chroma row component map");

    tsr::output::ParityRows uneven;
    for (int32_t i = 0; i < 144; ++i) uneven[0].push_back(2 * i);
    // One row fewer in the second parity is enough to be refused; adding row 287 makes it 144 and
    // 144, which weave to 288.
    for (int32_t i = 0; i < 143; ++i) uneven[1].push_back(2 * i + 1);
    expectError([&] { tsr::output::weave440(uneven, "Cb"); },
                "4:4:0 output: Cb rows do not weave evenly across the fields");
    uneven[1].push_back(287);
    EXPECT_EQ(tsr::output::weave440(uneven, "Cb").size(), 288u);
}

TEST(Yuv440, WeaveAlternatesParities) {
    // Parity 0 leads even when its first row lies lower in the picture, so the woven order is not
    // ascending.
    const tsr::output::ParityRows rows{std::vector<int32_t>{2, 6}, std::vector<int32_t>{1, 5}};
    EXPECT_EQ(tsr::output::weave440(rows, "Cr"), (std::vector<int32_t>{2, 1, 6, 5}));
    EXPECT_TRUE(tsr::output::weave440({}, "Cr").empty());
}

TEST(Yuv440, Convert16PlacesChromaRowsWithoutTopPadding) {
    const VideoParameters params = params440();
    const ComponentFrame frame = lineSequentialFrame(params);
    const OutputWriter w = tsr::test::makeWriter(params, PixelFormat::YUV440P16);
    std::vector<uint16_t> out, yuv;
    const OutputWriter::Layout440 layout = w.convert440(frame, out);
    EXPECT_EQ(layout.cbRows, 4);
    EXPECT_EQ(layout.crRows, 4);
    EXPECT_EQ(layout.firstCbRow, 0);
    EXPECT_EQ(layout.firstCrRow, 2);
    ASSERT_EQ(out.size(), 10u * (8 + 4 + 4));

    // Rows come from the 4:4:4 conversion of the same frame: Cb from active rows 0, 3, 4, 7 and
    // Cr from 2, 1, 6, 5.
    tsr::test::makeWriter(params, PixelFormat::YUV444P16).convert(frame, yuv);
    const size_t plane = 80;
    const int cbRows[4] = {0, 3, 4, 7}, crRows[4] = {2, 1, 6, 5};
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + plane, yuv.begin()));
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 10; ++c) {
            // Both layouts are planar, with 80 luma samples first. Cr starts at 80 + 40 = 120 here
            // but at 160 in 4:4:4, so for k = 1 samples 130 to 139 must equal 170 to 179, active
            // row 1.
            EXPECT_EQ(out[plane + k * 10 + c], yuv[plane + cbRows[k] * 10 + c]);
            EXPECT_EQ(out[plane + 40 + k * 10 + c], yuv[2 * plane + crRows[k] * 10 + c]);
        }
    }

    // convert() delegates to the 4:4:0 path for this format.
    std::vector<uint16_t> viaConvert;
    w.convert(frame, viaConvert);
    EXPECT_EQ(viaConvert, out);
    EXPECT_EQ(tsr::test::checksum(out), 7874996349865133184ull);
}

TEST(Yuv440, PaddedOutputsAndFloat) {
    const VideoParameters params = params440();
    const ComponentFrame frame = lineSequentialFrame(params);
    // Multiple 4: 10 → 12 columns (1 left, 1 right); 8 rows stay.
    const OutputWriter w = tsr::test::makeWriter(params, PixelFormat::YUV440P16, 4);
    std::vector<uint16_t> out;
    const OutputWriter::Layout440 layout = w.convert440(frame, out);
    ASSERT_EQ(out.size(), 12u * 16);
    EXPECT_EQ(layout.firstCrRow, 2);
    EXPECT_EQ(out[0], 4096);
    // Luma takes 12 * 8 = 96 samples, so this is the left padding column of the first Cb row,
    // filled with neutral chroma; in float output neutral is 0.
    EXPECT_EQ(out[12 * 8], 32768);
    EXPECT_EQ(out[12 * 16 - 1], 32768);
    EXPECT_EQ(tsr::test::checksum(out), 5124650734867123288ull);

    FloatPlanes planes;
    const OutputWriter::Layout440 floatLayout = w.convertToFloat440(frame, planes);
    EXPECT_EQ(floatLayout.cbRows, 4);
    EXPECT_EQ(floatLayout.firstCrRow, 2);
    ASSERT_EQ(planes[0].size(), 96u);
    ASSERT_EQ(planes[1].size(), 48u);
    ASSERT_EQ(planes[2].size(), 48u);
    EXPECT_EQ(planes[1][0], 0.0f);
    std::vector<float> all;
    for (const auto& plane : planes) all.insert(all.end(), plane.begin(), plane.end());
    EXPECT_EQ(tsr::test::checksum(all), 2353315918034946146ull);

    // Seven rows gain one row of top padding, which decides the parities and the first rows:
    // Cb weaves as active rows 3, 0 and Cr as 1, 2.
    VideoParameters seven = params;
    seven.lastActiveFrameLine = 7;
    ComponentFrame sevenFrame = lineSequentialFrame(seven);
    // These are frame rows, active rows 4, 5 and 6. Left in, active row 4 would give Cb three
    // rows, 0, 3 and 4, which cannot weave evenly.
    for (int row : {5, 6, 7}) sevenFrame.chromaRowComponent[row] = -1;
    const OutputWriter::Layout440 topPadded =
        tsr::test::makeWriter(seven, PixelFormat::YUV440P16, 4).convert440(sevenFrame, out);
    EXPECT_EQ(topPadded.cbRows, 2);
    EXPECT_EQ(topPadded.crRows, 2);
    // First rows count from the top of the padded picture: active row 3 becomes 4 and active row 1
    // becomes 2.
    EXPECT_EQ(topPadded.firstCbRow, 4);
    EXPECT_EQ(topPadded.firstCrRow, 2);
}

}  // namespace
