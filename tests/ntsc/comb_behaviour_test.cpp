#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "log_capture.h"
#include "comb_buffers.h"
#include "comb_reference.h"
#include "decoders/comb_kernels.h"
#include "decoders/ntsc_burst.h"
#include "output/frame_canvas.h"

namespace tsr {
namespace {

using decoders::comb::Comb;
using decoders::registry::OptionMaps;

Comb::Configuration withDimensions(int32_t dimensions, bool adaptive = true) {
    Comb::Configuration config;
    config.dimensions = dimensions;
    config.adaptive = adaptive;
    return config;
}

// Demodulation leaves the chroma of the chosen plane out of the luma: Y = raw - clp, to the
// rounding of the held I and Q to floats.
TEST(CombDemodulation, LumaLosesTheChromaOfTheCombsOwnPlane) {
    const test::SynthNtsc clip(synth::Pattern::Moving, 3);
    for (int32_t dimensions : {1, 2, 3}) {
        test::CombBuffers b(clip, withDimensions(dimensions), 1);
        output::ComponentFrame frame;
        frame.init(b.params, false);
        b.current().setComponentFrame(frame);
        const int32_t plane = dimensions - 1;
        for (int32_t row = b.params.firstActiveFrameLine; row <= b.params.lastActiveFrameLine; row += 7) {
            if (dimensions == 3) b.current().split3D(row, b.previous(), b.next());
            b.current().splitIQ(row);
            b.current().adjustY(row);
            for (int32_t h = b.params.activeVideoStart; h < b.params.activeVideoEnd; ++h) {
                const double expected = b.current().rawRow(row)[h] - b.current().clpRow(plane, row)[h];
                ASSERT_NEAR(frame.yRow(row)[h], expected, 1e-3) << dimensions << " " << row << " " << h;
            }
        }
    }
}

// The 2-D chroma against its definition, sample by sample: weights from how alike the lines two
// rows up and down look, one of them dropped when the other is three times as alike.
TEST(Comb2D, RowKernelFollowsTheDefinition) {
    for (synth::Pattern pattern : {synth::Pattern::Moving, synth::Pattern::ZonePlate, synth::Pattern::Bars}) {
        const test::SynthNtsc clip(pattern, 3);
        test::CombBuffers b(clip, withDimensions(2), 1);
        const metadata::VideoParameters& p = b.params;
        const std::vector<double> zeros(p.fieldWidth + 4, 0.0);
        const double range = 45.0 * b.current().irescale();
        for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
            const double* cur = b.current().clpRow(0, row);
            const double* prev = row - 2 >= p.firstActiveFrameLine ? b.current().clpRow(0, row - 2) : zeros.data();
            const double* next = row + 2 <= p.lastActiveFrameLine ? b.current().clpRow(0, row + 2) : zeros.data();
            for (int32_t h = p.activeVideoStart; h < p.activeVideoEnd; ++h) {
                ASSERT_EQ(b.current().clpRow(1, row)[h], test::referenceChroma2D(prev, cur, next, h, range))
                    << row << " " << h;
            }
        }
    }
}

// The row kernel against the sample-and-hold definition: each sample updates I or Q by its
// phase, the other is held, both start at zero.
TEST(CombDemodulation, RowKernelIsSampleAndHold) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-3000.0, 3000.0);
    for (int32_t start : {16, 17, 18, 19}) {
        const int32_t end = 101 + start;
        std::vector<double> chroma(end + 4, 0.0), carriesI(end + 4), carriesQ(end + 4);
        std::vector<float> u(end + 4), v(end + 4);
        for (int32_t h = start; h < end; ++h) chroma[h] = value(rng);
        for (int32_t h = 0; h < end + 4; ++h) {
            carriesI[h] = std::array{0.0, -1.0, 0.0, 1.0}[h % 4];
            carriesQ[h] = std::array{1.0, 0.0, -1.0, 0.0}[h % 4];
        }
        for (double s : {-1.0, 1.0}) {
            decoders::comb::kernels::demodulateRow(chroma.data(), carriesI.data(), carriesQ.data(), s, u.data(),
                                                   v.data(), start, end);
            double i = 0.0, q = 0.0;
            for (int32_t h = start; h < end; ++h) {
                switch (h % 4) {
                    case 0: q = s * chroma[h]; break;
                    case 1: i = -s * chroma[h]; break;
                    case 2: q = -s * chroma[h]; break;
                    default: i = s * chroma[h]; break;
                }
                ASSERT_EQ(u[h], static_cast<float>(i)) << start << " " << h;
                ASSERT_EQ(v[h], static_cast<float>(q)) << start << " " << h;
            }
        }
    }
}

// A still picture: the previous frame (candidate 6) wins everywhere inside the picture, so the
// 3-D chroma is half the difference of the two frames' 1-D chroma. Without adaptation candidate 6
// is taken even on a moving scene.
TEST(Comb3D, StillAndNonAdaptiveTakeThePreviousFrame) {
    struct Case {
        synth::Pattern pattern;
        bool adaptive;
    };
    for (const Case& c : {Case{synth::Pattern::Flat, true}, Case{synth::Pattern::Moving, false}}) {
        const test::SynthNtsc clip(c.pattern, 3, {0.8f, 0.4f, 0.1f});
        test::CombBuffers b(clip, withDimensions(3, c.adaptive), 1);
        // Rows and samples well inside the picture, away from the colour's faded edges.
        for (int32_t row = b.params.firstActiveFrameLine + 8; row <= b.params.lastActiveFrameLine - 8; ++row) {
            b.current().split3D(row, b.previous(), b.next());
            for (int32_t h = b.params.activeVideoStart + 16; h < b.params.activeVideoEnd - 16; ++h) {
                const double expected = (b.current().clpRow(0, row)[h] - b.previous().clpRow(0, row)[h]) / 2.0;
                ASSERT_EQ(b.current().clpRow(2, row)[h], expected) << row << " " << h;
            }
        }
    }
}

TEST(Comb3D, FramesBesideTheCaptureStillDecode) {
    const test::SynthNtsc clip(synth::Pattern::Flat, 1, {0.8f, 0.4f, 0.1f});
    // Black neighbours carrying frame 1's field phases can never be opposite in phase, so the
    // comb falls back to the picture itself.
    EXPECT_GT(clip.psnr(clip.decode(TSR_DEC_NTSC3D, 0), 0, 16), 60.0);
    // A direct caller that gives no neighbours at all.
    Comb comb;
    ASSERT_TRUE(comb.updateConfiguration(clip.params(), withDimensions(3)));
    std::vector<output::ComponentFrame> frames;
    comb.decodeFrames(clip.fields(0, 0, 0), 0, 2, frames);
    EXPECT_GT(clip.psnr(frames.at(0), 0, 16), 60.0);
}

TEST(Comb3D, MapShowsTheWinningCandidate) {
    const test::SynthNtsc clip(synth::Pattern::Flat, 3, {0.3f, 0.6f, 0.2f});
    OptionMaps maps;
    maps.booleans["comb_show_map"] = true;
    test::LogCapture log;
    const output::ComponentFrame frame = clip.decode(TSR_DEC_NTSC3D, 1, maps);
    EXPECT_EQ(log.find(TSR_LOG_DEBUG, "overlayMap"),
              std::vector<std::string>{"Comb::FrameBuffer::overlayMap(): Overlaying map onto output"});
    output::ComponentFrame scratch;
    scratch.init(clip.params(), false);
    const output::FrameCanvas canvas(scratch, clip.params(), Comb::Configuration{}.colorConversion);
    const output::FrameCanvas::Colour previousFrame = canvas.rgb(32768, 32768, 65280);
    const output::ComponentFrame plain = clip.decode(TSR_DEC_NTSC3D, 1);
    const int32_t row = (clip.params().firstActiveFrameLine + clip.params().lastActiveFrameLine) / 2;
    for (int32_t h = clip.params().activeVideoStart + 16; h < clip.params().activeVideoEnd - 16; ++h) {
        ASSERT_EQ(frame.uRow(row)[h], previousFrame.u);
        ASSERT_EQ(frame.vRow(row)[h], previousFrame.v);
        ASSERT_EQ(frame.yRow(row)[h], plain.yRow(row)[h]);
    }
}

// Gain scales U + iV and the phase turns it: U + iV = gain (Q + iI) e^(i(33 + phase)).
TEST(CombRotation, GainAndPhaseTurnTheColourDifferences) {
    const test::SynthNtsc clip(synth::Pattern::Bars, 1);
    const output::ComponentFrame plain = clip.decode(TSR_DEC_NTSC2D, 0);
    OptionMaps maps;
    maps.reals = {{"chroma_gain", 2.0}, {"chroma_phase_deg", 90.0}};
    const output::ComponentFrame turned = clip.decode(TSR_DEC_NTSC2D, 0, maps);
    for (size_t i = 0; i < plain.u.size(); ++i) {
        ASSERT_NEAR(turned.u[i], -2.0 * plain.v[i], 1e-6);
        ASSERT_NEAR(turned.v[i], 2.0 * plain.u[i], 1e-6);
        ASSERT_EQ(turned.y[i], plain.y[i]);
    }
}

// Noise reduction changes no sample by more than its threshold (level times the IRE scale), and
// the last samples of the active line, which the filter never reaches, not at all.
TEST(CombNoiseReduction, CoringIsBoundedAndSparesTheLineEnd) {
    const test::SynthNtsc clip(synth::Pattern::ZonePlate, 1);
    const metadata::VideoParameters& p = clip.params();
    const double irescale = (p.white16bIre - p.black16bIre) / 100;
    const output::ComponentFrame plain = clip.decode(TSR_DEC_NTSC2D, 0);
    OptionMaps maps;
    maps.reals = {{"luma_nr_level", 1.0}, {"chroma_nr_level", 2.0}};
    const output::ComponentFrame cored = clip.decode(TSR_DEC_NTSC2D, 0, maps);
    double largestLuma = 0.0;
    double largestChroma = 0.0;
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
        for (int32_t h = p.activeVideoStart; h < p.activeVideoEnd; ++h) {
            const size_t i = static_cast<size_t>(row) * plain.width + h;
            const double dy = std::fabs(cored.y[i] - plain.y[i]);
            // Chroma is cored as I and Q before the rotation, each by at most its threshold.
            const double dc = std::hypot(cored.u[i] - plain.u[i], cored.v[i] - plain.v[i]);
            ASSERT_LE(dy, 1.0 * irescale + 1e-9);
            ASSERT_LE(dc, std::sqrt(2.0) * 2.0 * irescale + 1e-9);
            if (h >= p.activeVideoEnd - 12) {
                ASSERT_EQ(dy, 0.0);
            }
            if (h >= p.activeVideoEnd - 8) {
                ASSERT_EQ(dc, 0.0);
            }
            largestLuma = std::max(largestLuma, dy);
            largestChroma = std::max(largestChroma, dc);
        }
    }
    EXPECT_GT(largestLuma, 0.5 * irescale);
    EXPECT_GT(largestChroma, 1.0 * irescale);
    // Levels that are not positive switch the reduction off.
    maps.reals = {{"luma_nr_level", -1.0}, {"chroma_nr_level", -2.0}};
    const output::ComponentFrame negative = clip.decode(TSR_DEC_NTSC2D, 0, maps);
    EXPECT_EQ(negative.y, plain.y);
    EXPECT_EQ(negative.u, plain.u);
}

// A burst A cos(pi/2 i + phi) over the window measures (cos phi, sin phi) times A/2, normalised
// unless shorter than the floor.
TEST(NtscBurst, MeasuresPhaseAndNormalises) {
    metadata::VideoParameters p;
    p.colourBurstStart = 74;
    p.colourBurstEnd = 110;
    const double phi = 0.7;
    for (double amplitude : {8000.0, 1000.0}) {
        std::vector<uint16_t> line(910, 20000);
        for (int32_t i = 0; i < 910; ++i) {
            line[i] = static_cast<uint16_t>(std::lround(20000.0 + amplitude * std::cos(M_PI / 2.0 * i + phi)));
        }
        const decoders::BurstPhase raw = decoders::detectBurstRaw(line, p);
        EXPECT_NEAR(raw.bs, amplitude / 2.0 * std::cos(phi), 1.0);
        EXPECT_NEAR(raw.bc, amplitude / 2.0 * std::sin(phi), 1.0);
        const decoders::BurstPhase burst = decoders::detectBurst(line, p);
        const double length = std::max(amplitude / 2.0, 1015.625);
        EXPECT_NEAR(burst.bs, amplitude / 2.0 * std::cos(phi) / length, 1e-3);
        EXPECT_NEAR(burst.bc, amplitude / 2.0 * std::sin(phi) / length, 1e-3);
    }
    metadata::VideoParameters outside = p;
    outside.colourBurstEnd = 2000;
    const decoders::BurstPhase none = decoders::detectBurst(std::vector<uint16_t>(910, 30000), outside);
    EXPECT_EQ(none.bs, 0.0);
    EXPECT_EQ(none.bc, 0.0);
}

}  // namespace
}  // namespace tsr
