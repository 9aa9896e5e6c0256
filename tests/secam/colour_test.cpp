// SECAM decoded from the generator's captures, which are encoded from the broadcast standard.
#include <gtest/gtest.h>

#include <numbers>

#include "output/color_conversion.h"
#include "secam_fixture.h"
#include "truth_psnr.h"

namespace {

using tsr::synth::Pattern;

struct Chroma {
    double u = 0.0;
    double v = 0.0;
};

// The mean U (Db rows) and V (Dr rows) over the right half of each bar less its last eighth: the
// deviation limit clips the pre-emphasised edges, and the de-emphasis takes a while to recover.
std::vector<Chroma> barChroma(const tsr::output::ComponentFrame& frame, const tsr::metadata::VideoParameters& p) {
    std::vector<Chroma> bars(8);
    const int32_t width = p.activeVideoEnd - p.activeVideoStart;
    for (int32_t bar = 0; bar < 8; ++bar) {
        const int32_t from = p.activeVideoStart + (8 * bar + 5) * width / 64;
        const int32_t to = p.activeVideoStart + (8 * bar + 7) * width / 64;
        double sums[2] = {0.0, 0.0};
        int64_t counts[2] = {0, 0};
        for (int32_t row = p.firstActiveFrameLine + 8; row <= p.lastActiveFrameLine - 8; ++row) {
            const int8_t component = frame.chromaRowComponent[row];
            const double* plane = component == 1 ? frame.vRow(row) : frame.uRow(row);
            for (int32_t x = from; x < to; ++x) sums[component] += plane[x];
            counts[component] += to - from;
        }
        bars[bar] = {sums[0] / static_cast<double>(counts[0]), sums[1] / static_cast<double>(counts[1])};
    }
    return bars;
}

// What the bars should decode to: 75 % bars, U and V scaled as the default conversion scales them.
std::vector<Chroma> expectedBars(const tsr::metadata::VideoParameters& p) {
    const auto c = tsr::color::resolveColorConversion(tsr::color::ColorDifferencePrecision::Modern,
                                                      tsr::color::BroadcastScalingPrecision::Scientific);
    const double rgb[8][3] = {{.75, .75, .75}, {.75, .75, 0}, {0, .75, .75}, {0, .75, 0},
                              {.75, 0, .75},   {.75, 0, 0},   {0, 0, .75},   {0, 0, 0}};
    const double range = p.white16bIre - p.black16bIre;
    std::vector<Chroma> bars;
    for (const auto& [r, g, b] : rgb) {
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        bars.push_back({range * c.uScale * (b - y), range * c.vScale * (r - y)});
    }
    return bars;
}

double hueDeg(const Chroma& c) { return std::atan2(c.v, c.u) * 180.0 / std::numbers::pi; }

void expectBars(const tsr::synth::Capture& capture, const tsr::output::ComponentFrame& frame) {
    const auto& p = capture.metadata.getVideoParameters();
    const std::vector<Chroma> got = barChroma(frame, p);
    const std::vector<Chroma> want = expectedBars(p);
    const double range = p.white16bIre - p.black16bIre;
    for (size_t bar = 0; bar < want.size(); ++bar) {
        const double saturation = std::hypot(want[bar].u, want[bar].v);
        const double measured = std::hypot(got[bar].u, got[bar].v);
        if (saturation < 1e-9) {
            EXPECT_LT(measured, 0.02 * range) << "bar " << bar;
            continue;
        }
        double hueError = hueDeg(got[bar]) - hueDeg(want[bar]);
        hueError = std::remainder(hueError, 360.0);
        EXPECT_LT(std::abs(hueError), 3.0) << "bar " << bar;
        EXPECT_NEAR(measured / saturation, 1.0, 0.1) << "bar " << bar;
    }
}

TEST(SecamColour, BarsKeepHueAndSaturation) {
    const tsr::synth::Capture& capture = tsr::test::secamCapture(Pattern::Bars);
    for (const auto& frame : tsr::test::decodeSecam(capture, {}, 1, 2)) expectBars(capture, frame);
}

// A modulator 60 kHz off: the decoder finds the carriers on the porches, re-centres its filters
// on them and measures the deviations from them.
TEST(SecamColour, CarriersOffTheirRestFrequencies) {
    for (const double offset : {-60000.0, 60000.0}) {
        SCOPED_TRACE(offset);
        tsr::synth::SecamOptions secam;
        secam.carrierOffsetHz = offset;
        const tsr::synth::Capture& capture = tsr::test::secamCapture(Pattern::Bars, secam, 1);
        auto decoder = tsr::test::secamDecoder(capture.metadata.getVideoParameters());
        ASSERT_TRUE(decoder);
        const auto frames = tsr::test::decodeWith(*decoder, capture);
        ASSERT_EQ(frames.size(), 1u);
        expectBars(capture, frames[0]);
        EXPECT_EQ(frames[0].chromaIdent.method, 0);
        EXPECT_NEAR(dynamic_cast<const tsr::decoders::secam::SecamDecoder&>(*decoder).carrierOffset(), offset, 10000.0);
    }
}

// 36.8 dB when this test was written (the luma loses what shares the chroma band, the chroma its
// vertical resolution); it must stay within 1 dB of that.
TEST(SecamColour, NaturalPictureMatchesTheTruth) {
    const tsr::synth::Capture& capture = tsr::test::secamCapture(Pattern::Moving);
    std::vector<tsr::output::ComponentFrame> frames = tsr::test::decodeSecam(capture, {}, 2);
    ASSERT_EQ(frames.size(), 1u);
    tsr::test::fillLineSequential(frames[0]);
    const double psnr = tsr::test::truthPsnr(capture, frames[0], 2, 8);
    RecordProperty("psnr_db", std::to_string(psnr));
    EXPECT_GT(psnr, 35.8);
}

}  // namespace
