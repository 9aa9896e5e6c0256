// The zel2d decoder behind the decoder interface and the flat library interface.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../pal/pal_fixture.h"
#include "base/error_state.h"
#include "decoders/zel_decoder.h"
#include "engine/engine.h"
#include "engine/holographic_init.h"
#include "test_support.h"
#include "zel_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

// The PAL fixture's builder takes parameters of other systems as well; the tests below pass NTSC
// and PAL-M through it.
std::unique_ptr<tsr::decoders::Decoder> zelDecoder(const tsr::metadata::VideoParameters& p,
                                                  const tsr::decoders::registry::OptionMaps& maps = {}) {
    return tsr::test::palDecoder(TSR_DEC_ZEL2D, p, maps);
}

// The registry builds both decoders without knowing the system; the refusal comes from
// configure(). Only the system field of a valid PAL set is changed, so nothing else can be the
// reason for it.
TEST(ZelDecoder, RefusesSystemsItDoesNotDecode) {
    tsr::metadata::VideoParameters p = tsr::test::zelCapture(Standard::Pal, Pattern::Flat).metadata.getVideoParameters();
    p.system = tsr::metadata::VideoSystem::SECAM;
    std::unique_ptr<tsr::decoders::Decoder> decoder = tsr::decoders::registry::build(TSR_DEC_ZEL2D, {});
    ASSERT_NE(decoder, nullptr);
    EXPECT_FALSE(decoder->configure(p));
    // The message is read before the second decoder is configured, as that call fails too and may
    // set the error again.
    EXPECT_STREQ(tsr_last_error(), "The ZEL decoder is for NTSC, PAL, and PAL-M video sources only");
    std::unique_ptr<tsr::decoders::Decoder> temporal = tsr::decoders::registry::build(TSR_DEC_ZEL3D, {});
    ASSERT_NE(temporal, nullptr);
    EXPECT_FALSE(temporal->configure(p));
}

// Follows the options and the capture's parameters into the engine's configuration and geometry,
// once for each colour system, and then moves the carrier frequency to find where the override
// starts.
TEST(ZelDecoder, ConfigurationFromTheCapture) {
    for (const Standard standard : {Standard::Ntsc, Standard::Pal, Standard::PalM}) {
        tsr::metadata::VideoParameters p = tsr::test::zelCapture(standard, Pattern::Flat).metadata.getVideoParameters();
        tsr::decoders::registry::OptionMaps maps;
        maps.reals["chroma_phase_deg"] = 10.0;
        maps.integers["zel_cg_iterations"] = 5;
        auto decoder = zelDecoder(p, maps);
        ASSERT_NE(decoder, nullptr);
        const auto& zel = static_cast<const tsr::decoders::zel::ZelDecoder&>(*decoder);
        EXPECT_EQ(decoder->getLookBehind(), 0);
        EXPECT_EQ(decoder->getLookAhead(), 0);
        EXPECT_EQ(zel.engineConfig().cgIterations, 5);
        EXPECT_EQ(zel.engineConfig().chromaPhaseDeg, 10.0f);
        EXPECT_EQ(zel.engineGeometry().firstActiveFieldLine, p.firstActiveFrameLine / 2);
        EXPECT_EQ(zel.engineGeometry().lastActiveFieldLine, p.lastActiveFrameLine / 2 + 1);
        const zel::ColourSystem expected = standard == Standard::Ntsc  ? zel::ColourSystem::Ntsc
                                           : standard == Standard::Pal ? zel::ColourSystem::Pal
                                                                       : zel::ColourSystem::PalM;
        EXPECT_EQ(zel.engineGeometry().system, expected);
        // Within 1 Hz of nominal the carrier keeps exactly a quarter cycle per sample.
        EXPECT_EQ(zel.engineGeometry().fscOverride, 0.0);
        const double nominal = standard == Standard::Ntsc  ? 3579545.4545454546
                               : standard == Standard::Pal ? 4433618.75
                                                           : 3575611.8881118884;
        // An offset of 0.9 Hz is still inside the tolerance, so the override stays at 0, the value
        // that stands for no override. It also must not change the look-ahead.
        p.fSC = nominal + 0.9;
        EXPECT_EQ(zelDecoder(p)->getLookAhead(), 0);
        EXPECT_EQ(static_cast<const tsr::decoders::zel::ZelDecoder&>(*zelDecoder(p)).engineGeometry().fscOverride, 0.0);
        // At 30 Hz off, the override is the full frequency, not the difference from nominal, and
        // it arrives without rounding.
        p.fSC = nominal + 30.0;
        EXPECT_EQ(static_cast<const tsr::decoders::zel::ZelDecoder&>(*zelDecoder(p)).engineGeometry().fscOverride,
                  nominal + 30.0);
    }
    // Unset, the engine's default budget of 2 applies.
    auto plain = zelDecoder(tsr::test::zelCapture(Standard::Pal, Pattern::Flat).metadata.getVideoParameters());
    EXPECT_EQ(static_cast<const tsr::decoders::zel::ZelDecoder&>(*plain).engineConfig().cgIterations, 2);
}

// The scale multiplies each sample about zero, so burst and picture shrink together, as in a weak
// recording. The flag beside the plane is true for even field indices, so callers must pass the
// capture's own index and not a position within the frame.
zel::FieldInput fieldInput(const tsr::synth::Capture& capture, int index, float scale = 1.0f) {
    zel::FloatPlane field = tsr::test::zelField(capture, index);
    for (size_t i = 0; i < field.size(); ++i) field.data()[i] *= scale;
    return {std::move(field), index % 2 == 0};
}

// A chroma phase of 10 degrees turns every row's carrier back by 10 degrees (PAL rows of negative
// V-switch by the mirrored amount, which is the same turn of their inverted phasor).
TEST(ZelEngine, ChromaPhaseTurnsTheCarrier) {
    for (const Standard standard : {Standard::Ntsc, Standard::Pal}) {
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Flat);
        const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
        zel::ZelConfig config;
        // Both calls get the same two fields and differ only in chromaPhaseDeg, so whatever turn
        // is measured below comes from that setting.
        const zel::WovenFrame plain = zel::WeaveAndBuildCarrier(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
        config.chromaPhaseDeg = 10.0f;
        const zel::WovenFrame turned = zel::WeaveAndBuildCarrier(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
        // A step of 37 leaves remainder 1 when divided by 4, so rows 0, 37, 74 and 111 have
        // remainders 0, 1, 2 and 3. The samples thus alternate between the two fields and meet
        // both signs of the PAL V-switch.
        for (int32_t row = 0; row < plain.carrier.height(); row += 37) {
            // Multiplying by the conjugate gives the phase difference directly. Subtracting two
            // separate angles could be out by 360 degrees where one of them wraps.
            const double turn = std::arg(turned.carrier.at(row, 100) * std::conj(plain.carrier.at(row, 100)));
            EXPECT_NEAR(turn * 180.0 / std::numbers::pi, -10.0, 0.01) << tsr::synth::standardName(standard) << row;
        }
    }
}

// With no iterations the full decode must give the same chroma as DecodeChromaOnly, sample for
// sample. The same engine is then used again with a weaker signal and with luma only, so the test
// also covers reuse between calls.
TEST(ZelEngine, NoRefinementIsTheHolographicSplitAndAccFollowsTheBurst) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Bars);
    const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
    zel::ZelEngine engine;
    zel::ZelConfig config;
    config.cgIterations = 0;
    const zel::FrameYc split = engine.DecodeFrame(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
    const zel::FrameYc holographic = engine.DecodeChromaOnly(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
    // Checked first because std::equal below reads as many samples from the second plane as the
    // first one has.
    ASSERT_EQ(split.chroma.size(), holographic.chroma.size());
    EXPECT_TRUE(std::equal(split.chroma.data(), split.chroma.data() + split.chroma.size(), holographic.chroma.data()));
    // At full level the burst already has its expected size, so the gain stays near 1.
    EXPECT_NEAR(split.accGain, 1.0f, 0.01f);
    // Half the signal: a 10 IRE burst asks for twice the chroma.
    const zel::FrameYc weak = engine.DecodeFrame(fieldInput(capture, 0, 0.5f), fieldInput(capture, 1, 0.5f), g, config);
    EXPECT_NEAR(weak.accGain, 2.0f, 0.01f);
    // The configuration still has zero iterations from above. With lumaOnly set nothing is taken
    // out of the signal, so luma must equal the woven composite exactly.
    config.lumaOnly = true;
    const zel::FrameYc grey = engine.DecodeFrame(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
    EXPECT_TRUE(std::equal(grey.luma.data(), grey.luma.data() + grey.luma.size(), grey.composite.data()));
}

// Lines outside the active window keep what init gave them.
TEST(ZelDecoder, OnlyTheActiveWindowIsWritten) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Pal, Pattern::Bars);
    const tsr::metadata::VideoParameters& p = capture.metadata.getVideoParameters();
    const tsr::output::ComponentFrame frame = tsr::test::decodeOne(TSR_DEC_ZEL2D, capture, {}, 1);
    tsr::output::ComponentFrame blank;
    blank.init(p, false);
    // The last active line belongs to the window, so the rows tested are the top one and the
    // nearest one outside each edge, where an error of one line would show.
    for (const int32_t row : {0, p.firstActiveFrameLine - 1, p.lastActiveFrameLine + 1}) {
        for (int32_t x = 0; x < p.fieldWidth; x += 50) {
            EXPECT_EQ(frame.yRow(row)[x], blank.yRow(row)[x]);
            EXPECT_EQ(frame.uRow(row)[x], blank.uRow(row)[x]);
        }
    }
    // The column just left of the window must be untouched on an active row as well.
    EXPECT_EQ(frame.uRow(300)[p.activeVideoStart - 1], blank.uRow(300)[p.activeVideoStart - 1]);
    // Without this check a decoder that wrote nothing at all would pass the comparisons above.
    EXPECT_NE(frame.uRow(300)[p.activeVideoStart + 100], 0.0);
}

// Largest hue error in degrees over the saturated bars of a bars capture's frame 3, each bar's
// middle averaged; `bars` counts them.
double worstBarHueError(const tsr::synth::Capture& capture, const tsr::output::ComponentFrame& frame, int& bars) {
    const tsr::metadata::VideoParameters& p = capture.metadata.getVideoParameters();
    // The truth holds whole R, G and B planes one after the other, three to a picture. Frame 3 is
    // the third picture, so two pictures of three planes each are skipped, and the decoded frame
    // passed in has to be that same one.
    const size_t plane = static_cast<size_t>(capture.truthWidth) * capture.truthHeight;
    const float* truth = capture.truth.data() + 3 * plane * 2;
    const int32_t row = capture.truthHeight / 2;
    double worst = 0.0;
    bars = 0;
    for (int bar = 0; bar < 8; ++bar) {
        // Centres lie at odd sixteenths of the width. In a picture 800 wide, bar 0 is centred on
        // 50 and bar 7 on 750, and the 41 columns from 30 to 70 stay clear of the first bar's
        // edges, where chroma blends.
        const int32_t centre = (2 * bar + 1) * capture.truthWidth / 16;
        double u = 0.0, v = 0.0, tu = 0.0, tv = 0.0;
        for (int32_t column = centre - 20; column <= centre + 20; ++column) {
            const size_t at = static_cast<size_t>(row) * capture.truthWidth + column;
            const double r = truth[at], g = truth[plane + at], b = truth[2 * plane + at];
            const double y = 0.299 * r + 0.587 * g + 0.114 * b;
            // The truth is turned into U and V with the usual luma weights. The sums are never
            // divided by the number of columns, because a common factor does not change the angle
            // taken from them.
            tu += 0.49211104112248355 * (b - y);
            tv += 0.8772832199381787 * (r - y);
            // The decoded frame covers the full raster while the truth starts at the picture's
            // corner, so the active window's origin is added to both row and column.
            u += frame.uRow(p.firstActiveFrameLine + row)[p.activeVideoStart + column];
            v += frame.vRow(p.firstActiveFrameLine + row)[p.activeVideoStart + column];
        }
        // The limit applies to the sum over 41 columns, so it amounts to an average chroma of
        // about 0.024.
        if (std::hypot(tu, tv) < 1.0) continue;  // white and black bars have no hue
        ++bars;
        // The remainder brings the difference into half a turn either way. Hues of 179 and -179
        // degrees differ by 358, which becomes -2 and counts as an error of 2.
        const double error = std::remainder(std::atan2(v, u) - std::atan2(tv, tu), 2 * std::numbers::pi);
        worst = std::max(worst, std::abs(error) * 180.0 / std::numbers::pi);
    }
    return worst;
}

TEST(ZelQuality, PalBarsHuesWithinThreeDegrees) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars);
    int bars = 0;
    const double worst = worstBarHueError(capture, tsr::test::decodeOne(TSR_DEC_ZEL2D, capture), bars);
    std::printf("PAL bars: worst hue error %.2f degrees\n", worst);
    EXPECT_LT(worst, 3.0);
    // Eight bars less white and black leave six. The count matters because the worst error starts
    // at 0, so a picture in which no bar was measured would otherwise pass.
    EXPECT_EQ(bars, 6);
}

// Takes each system through a file on disk, the flat interface and a committed decoder, then
// compares a few luma samples with the same frame decoded without the library layer.
TEST(ZelFlatInterface, DecodesEverySystemEndToEnd) {
    tsr::test::TempDir dir;
    for (const Standard standard : {Standard::Ntsc, Standard::Pal, Standard::PalM}) {
        SCOPED_TRACE(tsr::synth::standardName(standard));
        const tsr::synth::Capture& capture = tsr::test::zelCapture(standard, Pattern::Bars);
        // Each system writes under its own name, so the captures can share one temporary
        // directory.
        const std::string base = (dir / tsr::synth::standardName(standard)).string();
        ASSERT_TRUE(tsr::synth::writeCapture(capture, base, tsr::synth::SidecarFormat::Json, ""));
        tsr_video* video = nullptr;
        ASSERT_EQ(tsr_video_open_composite((base + ".tbc").c_str(), nullptr, nullptr, &video), TSR_OK);
        tsr_decoder* decoder = nullptr;
        ASSERT_EQ(tsr_decoder_create(video, TSR_DEC_ZEL2D, &decoder), TSR_OK);
        ASSERT_EQ(tsr_decoder_set_option_str(decoder, "output_format", "yuv444ps"), TSR_OK);
        // The output format must be set before this point, and decoding comes after it.
        ASSERT_EQ(tsr_decoder_commit(decoder), TSR_OK) << tsr_last_error();
        tsr_frame* frame = nullptr;
        // The flat interface counts frames from 0 and decodeOne from 1, so index 1 here and frame
        // 2 below are the same picture.
        ASSERT_EQ(tsr_decode_frame(decoder, 1, &frame), TSR_OK) << tsr_last_error();
        // Against the decoder driven directly: the library's Y plane is its luma between black and white.
        const tsr::output::ComponentFrame direct = tsr::test::decodeOne(TSR_DEC_ZEL2D, capture, {}, 2);
        const tsr::metadata::VideoParameters& p = capture.metadata.getVideoParameters();
        const float* y = nullptr;
        ptrdiff_t stride = 0;
        ASSERT_EQ(tsr_frame_get_plane_float(frame, TSR_PLANE_Y, &y, &stride), TSR_OK);
        for (const int32_t row : {10, 100, 200}) {
            for (const int32_t column : {50, 300, 600}) {
                // Maps black to 0 and white to 1. With black at 16000 and white at 56000, for
                // example, a luma of 36000 gives 0.5. The library's plane holds only the active
                // window, so its rows and columns need no offset.
                const double expected = (direct.yRow(p.firstActiveFrameLine + row)[p.activeVideoStart + column] -
                                         p.black16bIre) / (p.white16bIre - p.black16bIre);
                // The stride counts bytes and is divided down to floats, with a signed divisor so
                // that the arithmetic stays signed.
                EXPECT_NEAR(y[row * stride / static_cast<ptrdiff_t>(sizeof(float)) + column], expected, 1e-5);
            }
        }
        tsr_frame_free(frame);
        tsr_decoder_free(decoder);
        tsr_video_free(video);
    }
}

// A Y/C pair: the luma file decodes as luma and zel2d separates the chroma file, whose
// carrier-free remainder (its offset) it takes for luma and drops.
TEST(ZelQuality, ChromaFileOfAYcPairKeepsItsHues) {
    // Taken by value, because the capture is replaced and altered below while other tests use the
    // fixture's own.
    tsr::synth::Capture chroma = tsr::test::palCapture(Pattern::Bars);
    // Starting from the fixture's options keeps the pattern and standard the same, so the Y/C
    // switch is the only difference from the composite test.
    tsr::synth::Options options = chroma.options;
    options.yc = true;
    chroma = tsr::synth::generate(options);
    // The decoding helper works on a capture's samples, so the chroma file is put in their place
    // and reaches zel2d as if it were composite.
    chroma.samples = chroma.chroma;
    int bars = 0;
    // The limit is the same as for composite PAL bars, and the bar count again guards against an
    // empty measurement.
    EXPECT_LT(worstBarHueError(chroma, tsr::test::decodeOne(TSR_DEC_ZEL2D, chroma), bars), 3.0);
    EXPECT_EQ(bars, 6);
}

}  // namespace

namespace {

// Tiny windows and fields without any signal decode to finite values, without a crash.
TEST(ZelDecoder, DegenerateInputGivesFiniteFrames) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Bars);
    tsr::metadata::VideoParameters p = capture.metadata.getVideoParameters();
    // The end column is exclusive and the last line inclusive. The first case is therefore a
    // single sample, the second is 3 samples by 4 lines, and the third is the full window filled
    // with black.
    const struct {
        int32_t start, end, firstLine, lastLine;
        bool black;
    } cases[] = {
        {p.activeVideoStart, p.activeVideoStart + 1, p.firstActiveFrameLine, p.firstActiveFrameLine, false},
        {p.activeVideoStart, p.activeVideoStart + 3, p.firstActiveFrameLine, p.firstActiveFrameLine + 3, false},
        {p.activeVideoStart, p.activeVideoEnd, p.firstActiveFrameLine, p.lastActiveFrameLine, true},
    };
    for (const auto& c : cases) {
        // Each case starts from the untouched parameters, so one window's limits don't leak into
        // the next.
        tsr::metadata::VideoParameters q = p;
        q.activeVideoStart = c.start;
        q.activeVideoEnd = c.end;
        q.firstActiveFrameLine = c.firstLine;
        q.lastActiveFrameLine = c.lastLine;
        auto decoder = zelDecoder(q);
        ASSERT_NE(decoder, nullptr);
        std::vector<tsr::decoders::SourceField> fields(2);
        // The fields keep their full size however small the window is; only the active limits
        // shrink.
        const size_t length = static_cast<size_t>(q.fieldWidth) * q.fieldHeight;
        for (size_t f = 0; f < 2; ++f) {
            if (c.black) {
                // A constant level has neither burst nor carrier, so any gain or phase derived
                // from them has nothing to measure. This is where a division by zero would
                // surface.
                fields[f].data.assign(length, static_cast<uint16_t>(q.black16bIre));
            } else {
                // Fields lie back to back in the samples, so field 1 starts one full field length
                // in.
                fields[f].data.assign(capture.samples.begin() + f * length, capture.samples.begin() + (f + 1) * length);
            }
        }
        std::vector<tsr::output::ComponentFrame> frames;
        // The range 0 to 2 covers both fields, which make one frame. No neighbours are supplied,
        // as zel2d looks neither behind nor ahead.
        decoder->decodeFrames(fields, 0, 2, frames);
        // The loops follow the same limits as the cases, inclusive for lines and exclusive for
        // columns. ASSERT stops at the first bad sample and reports the window's size, such as 3 x
        // 4.
        for (int32_t line = q.firstActiveFrameLine; line <= q.lastActiveFrameLine; ++line) {
            for (int32_t x = q.activeVideoStart; x < q.activeVideoEnd; ++x) {
                ASSERT_TRUE(std::isfinite(frames[0].yRow(line)[x]) && std::isfinite(frames[0].uRow(line)[x]) &&
                            std::isfinite(frames[0].vRow(line)[x]))
                    << c.end - c.start << " x " << c.lastLine - c.firstLine + 1;
            }
        }
    }
}

}  // namespace

namespace {

// Separating the woven frame as one picture, as the engine did before it separated each field.
TEST(ZelEngine, WovenSeparationIsTheSplitOfTheWovenFrame) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Pal, Pattern::Moving);
    const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
    zel::ZelConfig config;
    // With refinement off, the engine's chroma is the initial split itself and can be compared
    // exactly.
    config.cgIterations = 0;
    config.separateFields = false;
    zel::ZelEngine engine;
    const zel::FrameYc woven = engine.DecodeFrame(fieldInput(capture, 0), fieldInput(capture, 1), g, config);
    zel::Fft2d fft;
    // Set only for the direct call below; DecodeFrame ran without it and had the system from the
    // geometry.
    config.pal = true;
    // The split is repeated on the composite and carrier that the engine returned, so both sides
    // start from identical input and any difference lies in the separation.
    const zel::HoloInit h = zel::HolographicInit(woven.composite, woven.carrier, g, config, fft);
    EXPECT_TRUE(std::equal(h.chroma.data(), h.chroma.data() + h.chroma.size(), woven.chroma.data()));
}

}  // namespace
