/*
 * Checks how OutputWriter turns the active window of a ComponentFrame into 16-bit and float
 * samples: level mapping, rounding, clamping, NaN, padding and frames without chroma. The level
 * tests start from the shared pattern frame, overwrite the first few active samples with values
 * that can be worked out by hand, and read the start of the output planes. Frame index 16 + 2 (row
 * 1, sample 2) therefore corresponds to output index 0 when there is no padding. The golden
 * checksums then cover complete outputs, including samples the hand-worked tests do not look at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "output_fixture.h"

namespace {

using tsr::metadata::VideoParameters;
using tsr::output::ComponentFrame;
using tsr::output::FloatPlanes;
using tsr::output::OutputClamp;
using tsr::output::OutputWriter;
using tsr::output::PixelFormat;
using tsr::test::makeWriter;

// Also the offset between planes in unpadded planar output: Cb starts at kPlane and Cr at 2 ·
// kPlane.
constexpr size_t kPlane = 10 * 7;  // active window of the small capture

// First active row (frame row 1), samples 2 .. 5: black, white, mid grey, and a quarter-grey
// pixel with Cb = +0.25 and Cr = −0.25.
ComponentFrame knownFrame(const VideoParameters& params, const tsr::color::ColorConversion& cc) {
    ComponentFrame frame = tsr::test::patternFrame(params);
    const double black = params.black16bIre, range = params.white16bIre - params.black16bIre;
    const double ys[4] = {black, black + range, black + range / 2, black + range / 4};
    for (int i = 0; i < 4; ++i) {
        // 16 is the frame width, so the four pixels sit at frame indices 18 to 21.
        const size_t at = 16 + 2 + i;
        frame.y[at] = ys[i];
        // Dividing by uToCb cancels the factor the writer applies, so Cb comes out at 0.25
        // whatever coefficients cc holds. Pass the cc of the writer under test, or the expected
        // codes no longer match.
        frame.u[at] = i == 3 ? 0.25 * range / cc.uToCb : 0.0;
        frame.v[at] = i == 3 ? -0.25 * range / cc.vToCr : 0.0;
    }
    return frame;
}

TEST(OutputConversion, KnownSamplesInEveryFormat) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const OutputWriter yuv = makeWriter(params, PixelFormat::YUV444P16);
    const ComponentFrame frame = knownFrame(params, yuv.colorConversion());

    std::vector<uint16_t> out;
    yuv.convert(frame, out);
    ASSERT_EQ(out.size(), 3 * kPlane);
    // Luma maps to 4096 + 56064 · level: a half gives 4096 + 28032 = 32128 and a quarter gives
    // 4096 + 14016 = 18112.
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 4), (std::vector<uint16_t>{4096, 60160, 32128, 18112}));
    EXPECT_EQ(out[kPlane + 0], 32768);
    // Chroma is centred on 32768 with a scale of 57344, so +0.25 adds 14336 to give 47104, and
    // −0.25 gives 18432.
    EXPECT_EQ(out[kPlane + 3], 47104);
    EXPECT_EQ(out[2 * kPlane + 0], 32768);
    EXPECT_EQ(out[2 * kPlane + 3], 18432);

    // out still holds three planes from the call before; convert has to shrink it to one.
    makeWriter(params, PixelFormat::GRAY16).convert(frame, out);
    ASSERT_EQ(out.size(), kPlane);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 4), (std::vector<uint16_t>{4096, 60160, 32128, 18112}));

    // Mid grey is 32767.5 in RGB48: truncated, not rounded.
    makeWriter(params, PixelFormat::RGB48).convert(frame, out);
    ASSERT_EQ(out.size(), 3 * kPlane);
    // RGB48 is interleaved, so nine values are the first three pixels. With zero chroma the three
    // channels of a pixel are equal.
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 9),
              (std::vector<uint16_t>{0, 0, 0, 65535, 65535, 65535, 32767, 32767, 32767}));

    FloatPlanes planes;
    // Float luma runs from 0 at black to 1 at white, and chroma is signed around 0. The chosen
    // levels are exact in binary, which allows equality checks.
    yuv.convertToFloat(frame, planes, true);
    ASSERT_EQ(planes[0].size(), kPlane);
    EXPECT_EQ(std::vector<float>(planes[0].begin(), planes[0].begin() + 4), (std::vector<float>{0.0f, 1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(planes[1][3], 0.25f);
    EXPECT_EQ(planes[2][3], -0.25f);
    EXPECT_EQ(planes[1][0], 0.0f);

    // planes still holds chroma from the previous call, so this also shows that a call without
    // chroma empties the old planes.
    yuv.convertToFloat(frame, planes, false);
    EXPECT_EQ(planes[0].size(), kPlane);
    EXPECT_TRUE(planes[1].empty());
    EXPECT_TRUE(planes[2].empty());

    // The float RGB path works on a writer configured for YUV444P16 as well.
    yuv.convertToFloatRGB(frame, planes);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(planes[c].size(), kPlane);
        EXPECT_EQ(planes[c][0], 0.0f);
        EXPECT_EQ(planes[c][1], 1.0f);
        EXPECT_EQ(planes[c][2], 0.5f);
    }
}

// Luma offsets above black for which 4096 + 56064·(Y − black)/56064 lands on or near a half.
TEST(OutputConversion, RoundsHalvesAwayFromZeroThenClamps) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    struct Case {
        double offset;
        OutputClamp clamp;
        uint16_t expected;
    };
    // Offset 10.5 gives 4106.5 and must become 4107, where rounding halves to even would give
    // 4106. Rounding comes before the clamp: −3840.5 gives 255.5, which rounds to 256, and 61439.5
    // gives 65535.5, which rounds to 65536 and is then held at 65535 instead of wrapping to 0.
    const Case cases[] = {
        {0.5, OutputClamp::None, 4097},
        {10.5, OutputClamp::None, 4107},
        {10.4999, OutputClamp::None, 4106},
        {-4095.5, OutputClamp::None, 1},
        {-4096.5, OutputClamp::None, 0},  // −0.5 rounds to −1, then clamps
        {-4096.4, OutputClamp::None, 0},
        {-3840.5, OutputClamp::LegalYcbcrBt601, 256},
        {-3839.5, OutputClamp::LegalYcbcrBt601, 257},
        {61438.5, OutputClamp::None, 65535},
        {61439.5, OutputClamp::None, 65535},
        {56063.5, OutputClamp::LegalRgbSdr, 60160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " clamp " << int(c.clamp));
        ComponentFrame frame = tsr::test::patternFrame(params);
        frame.y[16 + 2] = params.black16bIre + c.offset;
        std::vector<uint16_t> out;
        makeWriter(params, PixelFormat::GRAY16, 1, c.clamp).convert(frame, out);
        EXPECT_EQ(out[0], c.expected);
    }
}

// First active row: luma at black, white, 1.5 × white and half a range below black; Cb at
// 0, +range and −range.
ComponentFrame clampProbeFrame(const VideoParameters& params) {
    const double black = params.black16bIre, white = params.white16bIre, range = white - black;
    ComponentFrame frame = tsr::test::patternFrame(params);
    const double ys[4] = {black, white, 1.5 * white, black - 0.5 * range};
    // U is given before the uToCb factor, so ±range lands beyond the legal chroma limits. The
    // fourth value is a filler that the tests do not check.
    const double us[4] = {0.0, range, -range, 0.0};
    for (int i = 0; i < 4; ++i) {
        frame.y[16 + 2 + i] = ys[i];
        frame.u[16 + 2 + i] = us[i];
    }
    return frame;
}

TEST(OutputConversion, ClampModes16Bit) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const ComponentFrame frame = clampProbeFrame(params);
    struct Case {
        OutputClamp clamp;
        uint16_t luma[4];
        uint16_t cb[3];
    };
    // None and LegalRgbHdr stop at the 16-bit limits, so the luma half a range below black, 4096 −
    // 28032, becomes 0. LegalRgbSdr holds luma to 4096 … 60160 and chroma to 32768 ± 28672, while
    // LegalYcbcrBt601 holds both to 256 … 65216.
    const Case cases[] = {
        {OutputClamp::None, {4096, 60160, 65535, 0}, {32768, 65535, 0}},
        {OutputClamp::LegalRgbSdr, {4096, 60160, 60160, 4096}, {32768, 61440, 4096}},
        {OutputClamp::LegalRgbHdr, {4096, 60160, 65535, 0}, {32768, 65535, 0}},
        {OutputClamp::LegalYcbcrBt601, {4096, 60160, 65216, 256}, {32768, 65216, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clamp " << int(c.clamp));
        std::vector<uint16_t> out;
        makeWriter(params, PixelFormat::YUV444P16, 1, c.clamp).convert(frame, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.luma[i]) << "luma " << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[kPlane + i], c.cb[i]) << "cb " << i;
    }

    // RGB48 ignores the clamp mode.
    std::vector<uint16_t> unclamped, clamped;
    makeWriter(params, PixelFormat::RGB48, 1, OutputClamp::None).convert(frame, unclamped);
    makeWriter(params, PixelFormat::RGB48, 1, OutputClamp::LegalYcbcrBt601).convert(frame, clamped);
    EXPECT_EQ(unclamped, clamped);
}

TEST(OutputConversion, ClampModesFloat) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const double black = params.black16bIre, white = params.white16bIre, range = white - black;
    const ComponentFrame frame = clampProbeFrame(params);
    const OutputWriter none = makeWriter(params, PixelFormat::YUV444P16);
    const float high = static_cast<float>((1.5 * white - black) / range);
    // The multiplication and division by range are kept because they need not cancel exactly in
    // floating point, and the result is compared with equality.
    const float cbHigh = static_cast<float>(range * none.colorConversion().uToCb / range);
    struct Case {
        OutputClamp clamp;
        float luma[4];
        float cb[3];
    };
    // The BT.601 floats are the 16-bit limits rescaled: (65216 − 4096) / 56064 = 1.0901827 and
    // (256 − 4096) / 56064 = −0.06849315 for luma, (65216 − 32768) / 57344 = 0.56584823 and (256 −
    // 32768) / 57344 = −0.56696427 for chroma.
    const Case cases[] = {
        {OutputClamp::None, {0.0f, 1.0f, high, -0.5f}, {0.0f, cbHigh, -cbHigh}},
        {OutputClamp::LegalRgbSdr, {0.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.5f, -0.5f}},
        {OutputClamp::LegalRgbHdr, {0.0f, 1.0f, high, -0.5f}, {0.0f, cbHigh, -cbHigh}},
        {OutputClamp::LegalYcbcrBt601, {0.0f, 1.0f, 1.0901827f, -0.06849315f}, {0.0f, 0.56584823f, -0.56696427f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clamp " << int(c.clamp));
        FloatPlanes planes;
        makeWriter(params, PixelFormat::YUV444P16, 1, c.clamp).convertToFloat(frame, planes, true);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(planes[0][i], c.luma[i]) << "luma " << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(planes[1][i], c.cb[i]) << "cb " << i;
    }
}

TEST(OutputConversion, ClampModesFloatRgb) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const double black = params.black16bIre, range = params.white16bIre - black;
    ComponentFrame frame = tsr::test::patternFrame(params);
    frame.y[16 + 2] = black - 10 * range;
    frame.y[16 + 3] = black + 10 * range;
    // Zero chroma makes the three channels equal to luma, so the unclamped results are exactly −10
    // and 10.
    frame.u[16 + 2] = frame.v[16 + 2] = frame.u[16 + 3] = frame.v[16 + 3] = 0.0;

    const auto cc = makeWriter(params, PixelFormat::RGB48).colorConversion();
    // Combined weight of Cb and Cr in green. They can be added because the bounds below put both
    // at the same extreme.
    const double g = (cc.kB * cc.twoOneMinusKb + cc.kR * cc.twoOneMinusKr) / cc.kG;
    // Lowest RGB reachable from legal YCbCr: lowest luma plus the chroma extreme that pulls the
    // channel down. Red and blue take the negative chroma limit, but green subtracts chroma and so
    // takes the positive one. The upper bounds mirror this.
    const float lo601[3] = {float(-0.06849315 - cc.twoOneMinusKr * 0.56696427), float(-0.06849315 - g * 0.56584823),
                            float(-0.06849315 - cc.twoOneMinusKb * 0.56696427)};
    const float hi601[3] = {float(1.0901827 + cc.twoOneMinusKr * 0.56584823), float(1.0901827 + g * 0.56696427),
                            float(1.0901827 + cc.twoOneMinusKb * 0.56584823)};
    struct Case {
        OutputClamp clamp;
        float lo[3];
        float hi[3];
    };
    // LegalRgbHdr cuts values below 0 but keeps highlights above 1; LegalRgbSdr cuts at both ends.
    const Case cases[] = {
        {OutputClamp::None, {-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}},
        {OutputClamp::LegalRgbSdr, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {OutputClamp::LegalRgbHdr, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}},
        {OutputClamp::LegalYcbcrBt601, {lo601[0], lo601[1], lo601[2]}, {hi601[0], hi601[1], hi601[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clamp " << int(c.clamp));
        FloatPlanes planes;
        makeWriter(params, PixelFormat::RGB48, 1, c.clamp).convertToFloatRGB(frame, planes);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(planes[ch][0], c.lo[ch]) << "channel " << ch;
            EXPECT_EQ(planes[ch][1], c.hi[ch]) << "channel " << ch;
            // The two planted pixels hit the bounds exactly; the plane's extremes show that no
            // other sample goes past them.
            const auto [mn, mx] = std::minmax_element(planes[ch].begin(), planes[ch].end());
            EXPECT_GE(*mn, c.lo[ch]);
            EXPECT_LE(*mx, c.hi[ch]);
        }
    }
}

TEST(OutputConversion, Rgb48TruncatesTowardZero) {
    VideoParameters params = tsr::test::smallVideoParameters();
    // The levels must change before the frame and the writer are made, since both take black and
    // white from params.
    params.black16bIre = 0;
    params.white16bIre = 65535;  // one luma unit per RGB48 step
    ComponentFrame frame = tsr::test::patternFrame(params);
    // Rounding would turn 100.9 into 101 and 65534.99 into 65535. The exact 100.0 catches a
    // scaling step that falls just short and truncates to 99.
    const double ys[3] = {100.9, 100.0, 65534.99};
    for (int i = 0; i < 3; ++i) frame.y[16 + 2 + i] = ys[i], frame.u[16 + 2 + i] = frame.v[16 + 2 + i] = 0.0;
    std::vector<uint16_t> out;
    makeWriter(params, PixelFormat::RGB48).convert(frame, out);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 9),
              (std::vector<uint16_t>{100, 100, 100, 100, 100, 100, 65534, 65534, 65534}));
}

// NaN in a decoded frame must not leak into integer output as garbage.
TEST(OutputConversion, NanBecomesTheLowerBound) {
    // Converting NaN to an integer is undefined in C++, and NaN fails ordinary comparisons, so a
    // clamp has to be written so that NaN still ends at a bound.
    const VideoParameters params = tsr::test::smallVideoParameters();
    ComponentFrame frame = tsr::test::patternFrame(params);
    frame.y[16 + 2] = std::nan("");
    frame.u[16 + 2] = std::nan("");
    std::vector<uint16_t> out;
    // This mode has a lower bound of 256, which tells a clamped NaN apart from one that merely
    // became 0.
    makeWriter(params, PixelFormat::YUV444P16, 1, OutputClamp::LegalYcbcrBt601).convert(frame, out);
    EXPECT_EQ(out[0], 256);
    EXPECT_EQ(out[kPlane], 256);
    // RGB48: luma becomes 0 before chroma is added; blue depends on U only.
    makeWriter(params, PixelFormat::RGB48).convert(frame, out);
    // Red is not checked because it takes V, which still holds the pattern's value.
    EXPECT_EQ(out[2], 0);
}

// Each padded conversion must be the unpadded one shifted into place, with black around it.
TEST(OutputConversion, PaddingSurroundsTheActivePicture) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const ComponentFrame frame = tsr::test::patternFrame(params);
    struct Case {
        PixelFormat format;
        std::vector<uint16_t> black;  // per plane
    };
    // RGB48 has one entry because its channels share one interleaved plane; black.size() doubles
    // as the plane count below.
    const Case cases[] = {
        {PixelFormat::GRAY16, {4096}},
        {PixelFormat::YUV444P16, {4096, 32768, 32768}},
        {PixelFormat::RGB48, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(makeWriter(params, c.format).getPixelName());
        std::vector<uint16_t> plain, padded;
        makeWriter(params, c.format, 1).convert(frame, plain);
        const OutputWriter w = makeWriter(params, c.format, 4);  // 12 × 8: 1 left, 1 right, 1 top
        ASSERT_EQ(w.outputWidth(), 12);
        ASSERT_EQ(w.outputHeight(), 8);
        padded.assign(5, 7);  // resized and overwritten
        w.convert(frame, padded);
        const int packed = c.format == PixelFormat::RGB48 ? 3 : 1;
        const size_t planes = c.black.size();
        ASSERT_EQ(padded.size(), planes * 12 * 8 * packed);
        for (size_t p = 0; p < planes; ++p) {
            for (int row = 0; row < 8; ++row) {
                for (int col = 0; col < 12 * packed; ++col) {
                    // 96 is the padded plane size, 12 × 8 pixels. For RGB48 p stays 0, so the
                    // offset needs no factor of packed.
                    const uint16_t got = padded[p * 96 + row * 12 * packed + col];
                    const int activeCol = col - packed;
                    // The left padding is one pixel, hence packed samples. There is no upper row
                    // test because nothing is added at the bottom: rows 1 to 7 are active, and row
                    // 1, pixel 1 maps to plain[0].
                    if (row >= 1 && activeCol >= 0 && activeCol < 10 * packed) {
                        EXPECT_EQ(got, plain[p * kPlane + (row - 1) * 10 * packed + activeCol]);
                    } else {
                        EXPECT_EQ(got, c.black[p]) << "row " << row << " col " << col;
                    }
                }
            }
        }
    }

    // Float padding reads 0.
    FloatPlanes plain, padded;
    makeWriter(params, PixelFormat::YUV444P16, 1).convertToFloatRGB(frame, plain);
    // Already the right size and filled with 9, so padding that the conversion failed to write
    // would show as 9 instead of 0.
    padded[0].assign(96, 9.0f);
    makeWriter(params, PixelFormat::YUV444P16, 4).convertToFloatRGB(frame, padded);
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(padded[p].size(), 96u);
        EXPECT_EQ(padded[p][0], 0.0f);
        // Right padding of row 1. The next two checks are the first active pixel, at row 1, column
        // 1, and the last, at row 7, column 10.
        EXPECT_EQ(padded[p][12 + 11], 0.0f);
        EXPECT_EQ(padded[p][12 + 1], plain[p][0]);
        EXPECT_EQ(padded[p][7 * 12 + 10], plain[p][6 * 10 + 9]);
    }
}

// One checksum case. run is deferred until the loop calls it, and name identifies the failing
// conversion.
struct Golden {
    const char* name;
    std::function<uint64_t()> run;
    uint64_t expected;
};

// Sums the complete 16-bit output, padding included, for one format, padding multiple and clamp
// mode.
uint64_t convert16(PixelFormat format, int32_t padding, OutputClamp clamp) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    std::vector<uint16_t> out;
    makeWriter(params, format, padding, clamp).convert(tsr::test::patternFrame(params), out);
    return tsr::test::checksum(out);
}

// Joins the float planes in order before summing. Empty planes add nothing, so a call without
// chroma sums luma alone. withChroma has no effect when rgb is set.
uint64_t convertFloat(bool rgb, bool withChroma, int32_t padding, OutputClamp clamp) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    const OutputWriter w = makeWriter(params, PixelFormat::YUV444P16, padding, clamp);
    FloatPlanes planes;
    const ComponentFrame frame = tsr::test::patternFrame(params);
    if (rgb) {
        w.convertToFloatRGB(frame, planes);
    } else {
        w.convertToFloat(frame, planes, withChroma);
    }
    std::vector<float> all;
    for (const auto& plane : planes) all.insert(all.end(), plane.begin(), plane.end());
    return tsr::test::checksum(all);
}

TEST(OutputConversion, GoldenChecksums) {
    // A mismatch says that some output sample changed, not which one; the tests above help to
    // locate it. The cases share the pattern frame, so editing fillPattern or the small parameters
    // changes the input to all of them.
    const Golden cases[] = {
        {"gray16", [] { return convert16(PixelFormat::GRAY16, 1, OutputClamp::None); }, 7188806365754091766ull},
        {"gray16 padded", [] { return convert16(PixelFormat::GRAY16, 4, OutputClamp::None); }, 1553508776106165310ull},
        {"yuv444p16", [] { return convert16(PixelFormat::YUV444P16, 1, OutputClamp::None); }, 10557887618681141568ull},
        {"yuv444p16 padded", [] { return convert16(PixelFormat::YUV444P16, 4, OutputClamp::None); }, 1968029177954425576ull},
        {"yuv444p16 sdr", [] { return convert16(PixelFormat::YUV444P16, 1, OutputClamp::LegalRgbSdr); }, 5737539950920685614ull},
        {"yuv444p16 bt601", [] { return convert16(PixelFormat::YUV444P16, 1, OutputClamp::LegalYcbcrBt601); }, 3305515427758209000ull},
        {"rgb48", [] { return convert16(PixelFormat::RGB48, 1, OutputClamp::None); }, 5980550905021083990ull},
        {"rgb48 padded", [] { return convert16(PixelFormat::RGB48, 4, OutputClamp::None); }, 6774727754926727950ull},
        {"grays", [] { return convertFloat(false, false, 1, OutputClamp::None); }, 13750373755589093659ull},
        {"yuv444ps", [] { return convertFloat(false, true, 1, OutputClamp::None); }, 15271572614011503824ull},
        {"yuv444ps padded", [] { return convertFloat(false, true, 4, OutputClamp::None); }, 12534771790629447040ull},
        {"yuv444ps bt601", [] { return convertFloat(false, true, 1, OutputClamp::LegalYcbcrBt601); }, 3071933713428730644ull},
        {"rgbs", [] { return convertFloat(true, true, 1, OutputClamp::None); }, 453379767103470630ull},
        {"rgbs padded", [] { return convertFloat(true, true, 4, OutputClamp::None); }, 604350737336473206ull},
        {"rgbs sdr", [] { return convertFloat(true, true, 1, OutputClamp::LegalRgbSdr); }, 11927330087289850678ull},
        {"rgbs hdr", [] { return convertFloat(true, true, 1, OutputClamp::LegalRgbHdr); }, 13420746021900278315ull},
        {"rgbs bt601", [] { return convertFloat(true, true, 1, OutputClamp::LegalYcbcrBt601); }, 3656422789450446022ull},
    };
    for (const Golden& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

}  // namespace

namespace {

// A frame without chroma planes converts exactly as the same luma with all-zero chroma.
TEST(OutputConversion, LumaOnlyFrameConvertsAsZeroChroma) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    // Both frames hold the same luma, because fillPattern writes y before it skips the missing
    // chroma planes.
    const ComponentFrame lumaOnly = tsr::test::patternFrame(params, true);
    ComponentFrame zeroChroma = tsr::test::patternFrame(params);
    std::fill(zeroChroma.u.begin(), zeroChroma.u.end(), 0.0);
    std::fill(zeroChroma.v.begin(), zeroChroma.v.end(), 0.0);
    for (const OutputClamp clamp : {OutputClamp::None, OutputClamp::LegalRgbSdr, OutputClamp::LegalRgbHdr,
                                    OutputClamp::LegalYcbcrBt601}) {
        for (const PixelFormat format : {PixelFormat::YUV444P16, PixelFormat::RGB48}) {
            SCOPED_TRACE(static_cast<int>(clamp) * 10 + static_cast<int>(format));
            // A multiple of 4 adds borders, so the comparison takes in the padding too.
            const OutputWriter w = makeWriter(params, format, 4, clamp);
            std::vector<uint16_t> a, b;
            w.convert(lumaOnly, a);
            w.convert(zeroChroma, b);
            EXPECT_EQ(a, b);
            FloatPlanes fa, fb;
            if (format == PixelFormat::RGB48) {
                w.convertToFloatRGB(lumaOnly, fa);
                w.convertToFloatRGB(zeroChroma, fb);
            } else {
                w.convertToFloat(lumaOnly, fa, true);
                w.convertToFloat(zeroChroma, fb, true);
            }
            for (size_t p = 0; p < 3; ++p) {
                ASSERT_EQ(fa[p].size(), fb[p].size());
                // ASSERT stops at the first differing sample instead of reporting a whole plane.
                for (size_t i = 0; i < fa[p].size(); ++i) ASSERT_EQ(fa[p][i], fb[p][i]) << p << " " << i;
            }
        }
    }
}

}  // namespace
