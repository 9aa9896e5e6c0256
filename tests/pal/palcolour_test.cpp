/*
 * Exercises the PAL decoders on synthetic captures, from burst detection on single lines to whole
 * decoded frames. Some tests drive PalColour directly: configure it, load the two fields of a
 * frame, decode, then compare with a reference filter, a separately run transform or the
 * synthesiser's truth. Others go through the registry, to check options and limits that the three
 * decoder kinds share. PalColour must be configured before it decodes, and field ranges are
 * half-open, so 0 to 2 is one frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/error_state.h"
#include "decoders/palcolour.h"
#include "decoders/transform_pal.h"
#include "decoders/transform_pal_2d.h"
#include "pal_fixture.h"
#include "reference_line_filter.h"

namespace {

using tsr::decoders::SourceField;
using tsr::decoders::palcolour::PalColour;
using tsr::metadata::VideoParameters;
using tsr::output::ComponentFrame;
using tsr::synth::Pattern;

// The capture behind these parameters is cached and shared by the whole test program, so tests
// that need other values change a copy.
const VideoParameters& palParameters() {
    return tsr::test::palCapture(Pattern::Bars).metadata.getVideoParameters();
}

// The two fields of one frame (1-based) of a capture, as the decoders get them.
std::vector<SourceField> fieldsOf(const tsr::synth::Capture& capture, int32_t frame) {
    // With no look-behind or look-ahead only the frame's own two fields are loaded, which is why
    // callers decode the range 0 to 2.
    tsr::test::SynthCaptureSource source(capture);
    std::vector<SourceField> fields;
    int32_t start = 0;
    int32_t end = 0;
    SourceField::loadFields(source, capture.metadata, frame, 1, 0, 0, fields, start, end);
    return fields;
}

// The largest |a − b| over the active window of one plane.
double maxDifference(const std::vector<double>& a, const std::vector<double>& b, double scaleB = 1.0) {
    // The loop covers whole planes, not just the active window; samples outside it are zero in
    // decoded frames and add nothing. The length comes from a, so b must be at least as long. With
    // scaleB = -1 the result is 0 when a is the exact negative of b.
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - scaleB * b[i]));
    return worst;
}

TEST(PalColour, LineWithoutBurstHasNoColourAndNegativeSwitch) {
    const VideoParameters& p = palParameters();
    PalColour decoder;
    ASSERT_TRUE(decoder.updateConfiguration(p, {}));
    // A constant level holds no subcarrier, so there is no burst to find. The exact comparisons
    // below also rule out NaN, which equals nothing.
    const std::vector<uint16_t> flat(static_cast<size_t>(p.fieldWidth) * p.fieldHeight, 30000);
    const PalColour::LineInfo info = decoder.detectBurst(100, flat.data());
    EXPECT_EQ(info.bs, 0.0);
    EXPECT_EQ(info.bc, 0.0);
    EXPECT_EQ(info.vs, -1.0);
}

TEST(PalColour, BurstOfASyntheticCaptureIsUnitAndSwitchesEveryLine) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    PalColour decoder;
    ASSERT_TRUE(decoder.updateConfiguration(p, {}));
    double previous = 0.0;
    for (int32_t line = 30; line < 40; ++line) {
        // The burst vector must have length 1 whatever the burst's amplitude in the capture,
        // within rounding.
        const PalColour::LineInfo info = decoder.detectBurst(line, capture.samples.data());
        EXPECT_NEAR(std::hypot(info.bs, info.bc), 1.0, 1e-6) << "line " << line;
        if (line > 30) {
            EXPECT_EQ(info.vs, -previous) << "line " << line;
        }
        previous = info.vs;
    }
}

// Gain scales both colour differences and leaves luma; half a turn of phase negates them.
TEST(PalColour, ChromaGainAndPhaseActOnColourOnly) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars);
    // expectedScale is the gain times the cosine of the phase: 2 * cos 0 = 2, 1 * cos 180 = -1 and
    // 0.5 * cos 360 = 0.5. At these angles the sine is zero, so U and V do not mix and one factor
    // serves both.
    struct Case {
        double gain;
        double phase;
        double expectedScale;
    };
    for (const int32_t kind : tsr::test::PAL_KINDS) {
        const ComponentFrame plain = tsr::test::decodeOne(kind, capture);
        for (const Case c : {Case{2.0, 0.0, 2.0}, Case{1.0, 180.0, -1.0}, Case{0.5, 360.0, 0.5}}) {
            tsr::decoders::registry::OptionMaps maps;
            maps.reals["chroma_gain"] = c.gain;
            maps.reals["chroma_phase_deg"] = c.phase;
            const ComponentFrame changed = tsr::test::decodeOne(kind, capture, maps);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " gain " << c.gain << " phase " << c.phase);
            // Luma is compared exactly, while colour gets a small tolerance, since the rotation's
            // sine and cosine are rounded.
            EXPECT_EQ(changed.y, plain.y);
            EXPECT_LT(maxDifference(changed.u, plain.u, c.expectedScale), 1e-6);
            EXPECT_LT(maxDifference(changed.v, plain.v, c.expectedScale), 1e-6);
        }
    }
}

TEST(PalColour, EveryActiveSampleIsDecodedAndNothingOutsideTheWindow) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Flat);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    for (const int32_t kind : tsr::test::PAL_KINDS) {
        const ComponentFrame frame = tsr::test::decodeOne(kind, capture);
        // Planes keep the full field width, so x below is the same sample position as in the
        // composite line.
        ASSERT_EQ(frame.width, p.fieldWidth);
        for (int32_t row = 0; row < frame.height; ++row) {
            // The active rows include the last line, but the active samples stop before
            // activeVideoEnd; mixing up the two conventions would shift the checked border by one.
            const bool activeRow = row >= p.firstActiveFrameLine && row <= p.lastActiveFrameLine;
            for (int32_t x = 0; x < frame.width; ++x) {
                const bool active = activeRow && x >= p.activeVideoStart && x < p.activeVideoEnd;
                if (active) {
                    // The first and last lines see black (zero) neighbours, yet are still decoded.
                    ASSERT_NE(frame.yRow(row)[x], 0.0) << "kind " << kind << " row " << row << " x " << x;
                } else {
                    ASSERT_EQ(frame.yRow(row)[x], 0.0) << "kind " << kind << " row " << row << " x " << x;
                    ASSERT_EQ(frame.uRow(row)[x], 0.0);
                    ASSERT_EQ(frame.vRow(row)[x], 0.0);
                }
            }
        }
    }
}

TEST(PalColour, LumaNoiseReductionChangesLumaByAtMostItsThreshold) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::ZonePlate);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    const double level = 3.0;
    // The level is a percentage of the range from black to white, so 3.0 allows each luma sample
    // to move by three hundredths of that range.
    const double threshold = level * ((p.white16bIre - p.black16bIre) / 100);
    for (const int32_t kind : tsr::test::PAL_KINDS) {
        tsr::decoders::registry::OptionMaps maps;
        maps.reals["luma_nr_level"] = level;
        const ComponentFrame plain = tsr::test::decodeOne(kind, capture);
        const ComponentFrame reduced = tsr::test::decodeOne(kind, capture, maps);
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        EXPECT_LE(maxDifference(reduced.y, plain.y), threshold + 1e-9);
        // Without this lower bound a decoder that ignored the option would pass as well.
        EXPECT_GT(maxDifference(reduced.y, plain.y), threshold / 2);
        EXPECT_EQ(reduced.u, plain.u);
        for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
            // The last twelve active samples of a line must come out exactly as they do without
            // noise reduction.
            for (int32_t x = p.activeVideoEnd - 12; x < p.activeVideoEnd; ++x) {
                ASSERT_EQ(reduced.yRow(row)[x], plain.yRow(row)[x]) << "row " << row << " x " << x;
            }
        }
    }
}

// PAL-M's references sit a quarter cycle away from PAL's; decoding only works with them.
TEST(PalColour, PalMColourBarsDecode) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars, tsr::synth::Standard::PalM);
    // Confirms that the capture has the shorter PAL-M field before its picture quality is judged.
    ASSERT_EQ(capture.metadata.getVideoParameters().fieldHeight, 263);
    EXPECT_GT(tsr::test::psnr(capture, tsr::test::decodeOne(TSR_DEC_PAL2D, capture)), 26.0);  // measured 27.5 dB
}

// Without averaging across lines the colour is still right on a flat field.
TEST(PalColour, SimplePalDecodesAFlatField) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Flat);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    PalColour::Configuration configuration;
    configuration.simplePAL = true;
    PalColour decoder;
    ASSERT_TRUE(decoder.updateConfiguration(p, configuration));
    const std::vector<SourceField> fields = fieldsOf(capture, 3);
    std::vector<ComponentFrame> frames;
    // Only frame 3 was loaded, so it comes back as frames[0], while psnr still compares it with
    // the truth of frame 3 by default.
    decoder.decodeFrames(fields, 0, 2, frames);
    EXPECT_GT(tsr::test::psnr(capture, frames[0]), 38.0);  // measured 39.7 dB
}

// The filter weighs each product once, in floats, and normalises the sums; it still gives the
// definition's outputs on every active sample, over spans that end in a partial group of eight.
TEST(PalColour, LineFilterFollowsItsDefinition) {
    struct Case {
        Pattern pattern;
        tsr::synth::Standard standard;
        bool simplePAL;
        int32_t startShift;
    };
    const Case cases[] = {
        {Pattern::Moving, tsr::synth::Standard::Pal, false, 1},
        {Pattern::ZonePlate, tsr::synth::Standard::PalM, false, 3},
        {Pattern::Bars, tsr::synth::Standard::Pal, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tsr::synth::patternName(c.pattern));
        const tsr::synth::Capture& capture = tsr::test::palCapture(c.pattern, c.standard);
        VideoParameters p = capture.metadata.getVideoParameters();
        p.activeVideoStart += c.startShift;
        // Adding 1 before the remainder leaves a length of 7 modulo 8. A span of 922 samples loses
        // 923 % 8 = 3 and becomes 919 = 114 * 8 + 7. The start has to be shifted first, because
        // the length depends on it.
        p.activeVideoEnd -= (p.activeVideoEnd - p.activeVideoStart + 1) % 8;  // seven beyond a multiple of eight
        PalColour::Configuration configuration;
        configuration.simplePAL = c.simplePAL;
        PalColour decoder;
        ASSERT_TRUE(decoder.updateConfiguration(p, configuration));
        const std::vector<SourceField> fields = fieldsOf(capture, 3);
        std::vector<ComponentFrame> frames;
        decoder.decodeFrames(fields, 0, 2, frames);
        double worst = 0.0;
        for (int32_t parity : {0, 1}) {
            const tsr::decoders::palcolour::FieldLines range = tsr::decoders::palcolour::activeFieldLines(p, parity);
            const uint16_t* field = fields[parity].data.data();
            for (int32_t line = range.first; line <= range.last; ++line) {
                // The reference takes the burst from the same decoder, so a difference points to
                // the filter and not to burst detection. It also gets the field's first and last
                // active lines, as the filter's result near those edges depends on where the
                // picture ends.
                const tsr::test::ReferenceRow expected = tsr::test::referenceLineFilter(
                    p, c.simplePAL, field, line, range.first, range.last, decoder.detectBurst(line, field));
                const int32_t row = 2 * line + parity;
                for (size_t i = 0; i < expected.y.size(); ++i) {
                    // The reference row starts at the first active sample, but the frame's rows
                    // start at sample 0.
                    const size_t at = p.activeVideoStart + i;
                    worst = std::max({worst, std::abs(frames[0].yRow(row)[at] - expected.y[i]),
                                      std::abs(frames[0].uRow(row)[at] - expected.u[i]),
                                      std::abs(frames[0].vRow(row)[at] - expected.v[i])});
                }
            }
        }
        // The filter sums in floats: far below the outputs' rounding to 16 bits (measured 0.0055).
        EXPECT_LT(worst, 0.02);
    }
}

// With a transform, luma is the composite minus the transform's chroma, exactly, on every active
// sample of a span that ends in a partial group of eight.
TEST(PalColour, TransformLumaIsCompositeMinusChroma) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Moving);
    VideoParameters p = capture.metadata.getVideoParameters();
    p.activeVideoStart += 1;
    p.activeVideoEnd -= (p.activeVideoEnd - p.activeVideoStart + 1) % 8;  // seven beyond a multiple of eight
    PalColour::Configuration configuration;
    configuration.chromaFilter = tsr::decoders::palcolour::TRANSFORM_PAL_2D;
    PalColour decoder;
    ASSERT_TRUE(decoder.updateConfiguration(p, configuration));
    const std::vector<SourceField> fields = fieldsOf(capture, 3);
    std::vector<ComponentFrame> frames;
    decoder.decodeFrames(fields, 0, 2, frames);

    tsr::decoders::palcolour::TransformPal2D transform;
    // This second transform must get the same window, threshold and colour conversion as the
    // decoder's own, or its chroma would differ and the exact comparison would fail.
    ASSERT_TRUE(transform.updateConfiguration(p, configuration.transformThreshold, {}, configuration.colorConversion));
    std::vector<const double*> chroma(2);
    // Fills one pointer per field. Each is indexed like the field's composite data, by line times
    // field width plus sample, so the same offset serves both.
    transform.filterFields(fields, 0, 2, chroma);
    int64_t mismatches = 0;
    for (int32_t parity : {0, 1}) {
        const tsr::decoders::palcolour::FieldLines range = tsr::decoders::palcolour::activeFieldLines(p, parity);
        for (int32_t line = range.first; line <= range.last; ++line) {
            const size_t at = static_cast<size_t>(line) * p.fieldWidth;
            const double* y = frames[0].yRow(2 * line + parity);
            for (int32_t i = p.activeVideoStart; i < p.activeVideoEnd; ++i) {
                // The subtraction is done before the comparison, which then adds 0 or 1. Counting
                // gives one failure with a total instead of one for each sample.
                mismatches += y[i] != fields[parity].data[at + i] - chroma[parity][at + i];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The order of the steps matters: the decoder is configured, then the fields get their samples,
// and only then are the ranges tested, so that the last two throws come from the range alone. The
// final call shows that refused requests leave the decoder usable.
TEST(PalColour, RequestsThatDoNotFitThrow) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Flat);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    PalColour decoder;
    std::vector<SourceField> fields(2);
    std::vector<ComponentFrame> frames;
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 2, frames), std::runtime_error);  // not configured
    ASSERT_TRUE(decoder.updateConfiguration(p, {}));
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 2, frames), std::runtime_error);  // fields too short
    for (SourceField& field : fields) field.data.assign(static_cast<size_t>(p.fieldWidth) * p.fieldHeight, 20000);
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 1, frames), std::runtime_error);  // half a frame
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 4, frames), std::runtime_error);  // beyond the fields
    EXPECT_NO_THROW(decoder.decodeFrames(fields, 0, 2, frames));
    // Two fields make one frame.
    EXPECT_EQ(frames.size(), 1u);
}

// Lines wider than the widest line decoded are decoded up to it and left black beyond.
TEST(PalColour, WideLinesAreDecodedUpToTheMaximumWidth) {
    VideoParameters p = palParameters();
    p.fieldWidth = 1200;
    p.activeVideoEnd = 1180;
    PalColour decoder;
    ASSERT_TRUE(decoder.updateConfiguration(p, {}));
    std::vector<SourceField> fields(2);
    // A constant level has no burst and hence no colour, so luma should stay close to 30000
    // wherever the filter sees only picture.
    for (SourceField& field : fields) field.data.assign(static_cast<size_t>(p.fieldWidth) * p.fieldHeight, 30000);
    std::vector<ComponentFrame> frames;
    decoder.decodeFrames(fields, 0, 2, frames);
    // Ten lines below the top of the picture, so the black neighbours above it do not affect the
    // luma measured here.
    const int32_t row = p.firstActiveFrameLine + 10;
    const int32_t last = tsr::decoders::palcolour::MAX_LINE_WIDTH - 1;
    EXPECT_NEAR(frames[0].yRow(row)[last - 10], 30000.0, 1000.0);
    // The filter's taps stop at the last sample, which disturbs the last few.
    EXPECT_NE(frames[0].yRow(row)[last], 0.0);
    EXPECT_EQ(frames[0].yRow(row)[tsr::decoders::palcolour::MAX_LINE_WIDTH], 0.0);
}

TEST(PalDecoder, AcceptsPalAndPalMOnly) {
    struct Case {
        tsr::metadata::VideoSystem system;
        bool accepted;
    };
    for (const int32_t kind : tsr::test::PAL_KINDS) {
        for (const Case c : {Case{tsr::metadata::VideoSystem::PAL, true}, Case{tsr::metadata::VideoSystem::PAL_M, true},
                             Case{tsr::metadata::VideoSystem::NTSC, false},
                             Case{tsr::metadata::VideoSystem::SECAM, false}}) {
            VideoParameters p = palParameters();
            // Only the system changes; the geometry stays PAL's in every case, so the verdict
            // depends on the system alone.
            p.system = c.system;
            // The last error outlives a call, so without this an accepted case could still see a
            // message left by an earlier refusal.
            tsr::detail::clear_last_error();
            auto decoder = tsr::decoders::registry::build(kind, {});
            // Building succeeds for every system; the refusal comes from configure, as a false
            // result with a message and not as an exception.
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(decoder->configure(p), c.accepted) << "kind " << kind;
            EXPECT_EQ(tsr::detail::get_last_error(),
                      c.accepted ? "" : "This decoder is for PAL video sources only");
        }
    }
}

TEST(PalDecoder, RefusesAGeometryWithoutSampleRate) {
    VideoParameters p = palParameters();
    // A single unusable value is enough for the refusal, with the remaining parameters still those
    // of a valid PAL capture.
    p.sampleRate = -1.0;
    auto decoder = tsr::decoders::registry::build(TSR_DEC_PAL2D, {});
    EXPECT_FALSE(decoder->configure(p));
    EXPECT_EQ(tsr::detail::get_last_error(),
              "The PAL decoder needs a positive sample rate, subcarrier frequency and field size");
}

TEST(PalDecoder, NeighbouringFramesAndThresholdsPerKind) {
    struct Case {
        int32_t kind;
        int32_t behind;
        int32_t ahead;
        int32_t thresholds;
    };
    for (const Case c : {Case{TSR_DEC_PAL2D, 0, 0, 0}, Case{TSR_DEC_TRANSFORM2D, 0, 0, 80},
                         Case{TSR_DEC_TRANSFORM3D, 2, 4, 768}}) {
        auto decoder = tsr::test::palDecoder(c.kind, palParameters());
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->getLookBehind(), c.behind) << "kind " << c.kind;
        EXPECT_EQ(decoder->getLookAhead(), c.ahead) << "kind " << c.kind;
        PalColour::Configuration configuration;
        // This relies on the decoder kinds and the chroma filters being numbered in the same
        // order, with the line decoder as filter 0. Inserting a kind between them would pair a
        // kind with the wrong filter. The line decoder uses no transform and so needs 0
        // thresholds.
        configuration.chromaFilter = c.kind - TSR_DEC_PAL2D;
        EXPECT_EQ(configuration.getThresholdsSize(), c.thresholds) << "kind " << c.kind;
    }
}

}  // namespace
