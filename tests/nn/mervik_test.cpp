// The mervik decoders with models whose output is known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "decoders/chroma_filters.h"
#include "decoders/mervik_base.h"
#include "decoders/registry.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

using decoders::SourceField;
using decoders::registry::OptionMaps;
using output::ComponentFrame;

constexpr double kCos33 = 0.838670567945424;
constexpr double kSin33 = 0.5446390350150271;

// A small NTSC geometry: rows of 48 samples, burst at 4..19, active samples 20..43.
metadata::VideoParameters smallNtsc() {
    metadata::VideoParameters p;
    p.system = metadata::VideoSystem::NTSC;
    p.fieldWidth = 48;
    p.fieldHeight = 5;
    p.colourBurstStart = 4;
    p.colourBurstEnd = 20;
    p.activeVideoStart = 20;
    p.activeVideoEnd = 44;
    p.firstActiveFrameLine = 0;
    p.lastActiveFrameLine = 8;
    p.black16bIre = 15360;
    p.white16bIre = 51200;
    return p;
}

// Two fields of phases 1 and 2; sample(field, row, x) gives each value.
template <typename Sample>
std::vector<SourceField> twoFields(const metadata::VideoParameters& p, Sample&& sample) {
    std::vector<SourceField> fields(2);
    for (int f = 0; f < 2; ++f) {
        // Phases 1 and 2 give the first rows opposite signs, which sigmaOf below takes for
        // granted. Other phases here would make its expected signs wrong.
        fields[f].field.fieldPhaseID = f + 1;
        fields[f].data.resize(static_cast<size_t>(p.fieldWidth) * p.fieldHeight);
        for (int row = 0; row < p.fieldHeight; ++row)
            for (int x = 0; x < p.fieldWidth; ++x)
                fields[f].data[static_cast<size_t>(row) * p.fieldWidth + x] = sample(f, row, x);
    }
    return fields;
}

// Builds, configures and binds in the order the decoders need. A null model passes a null engine,
// and binding is still expected to succeed: the lack of a model shows only when a frame is
// decoded.
std::unique_ptr<decoders::Decoder> mervik(int32_t kind, const ModelPtr& model, OptionMaps maps = {}) {
    auto decoder = decoders::registry::build(kind, maps);
    EXPECT_TRUE(decoder->configure(smallNtsc()));
    EXPECT_TRUE(decoders::registry::applyNnModel(kind, *decoder, model ? model->engine : nullptr));
    return decoder;
}

// The range 0 to 2 counts fields, so it gives one frame. With no frame at all, at() throws instead
// of reading past the end.
ComponentFrame decodeOne(decoders::Decoder& decoder, const std::vector<SourceField>& fields) {
    std::vector<ComponentFrame> frames;
    decoder.decodeFrames(fields, 0, 2, frames);
    return std::move(frames.at(0));
}

// First rows' signs: +1 for phase 1, -1 for phase 2, alternating down each field.
int sigmaOf(int field, int row) { return (field == 0 ? 1 : -1) * (row % 2 == 0 ? 1 : -1); }

struct ColourCase {
    const char* label;
    double gain;
    double phaseDegrees;
};

// The model returns luma = samples and I, Q = samples x signed carrier: the decode must scale by
// 65535, apply each row's sign and rotate by 33 degrees plus the chroma phase.
TEST(NnMervik, ColourModelOutputsAreScaledSignedAndRotated) {
    ModelPtr model = loadModel("color_demod");
    const metadata::VideoParameters p = smallNtsc();
    // The values change with column, row and field, so a decoder that mixes up neighbouring rows
    // or swaps the fields gives other numbers.
    const auto fields = twoFields(p, [](int f, int row, int x) { return uint16_t(20000 + 700 * x + 3000 * row + 9000 * f); });
    for (const ColourCase& c : {ColourCase{"plain", 1.0, 0.0}, ColourCase{"gain and phase", 2.0, 12.0}}) {
        SCOPED_TRACE(c.label);
        OptionMaps maps;
        maps.reals["chroma_gain"] = c.gain;
        maps.reals["chroma_phase_deg"] = c.phaseDegrees;
        auto decoder = mervik(TSR_DEC_MERVIK2_COLOR_CNN, model, maps);
        const ComponentFrame frame = decodeOne(*decoder, fields);
        // In the second case 12 + 33 makes 45 degrees: sine and cosine are both about 0.7071, so U
        // is 2 x 0.7071 x (Q - I). The first case turns by the plain 33 degrees.
        const double theta = (c.phaseDegrees + 33.0) * std::numbers::pi / 180.0;
        for (int line = 0; line < frame.height; ++line)
            for (int x = 0; x < p.fieldWidth; ++x) {
                const int f = line % 2, row = line / 2;
                // The expected values start from the stored 16-bit sample, not from the formula
                // that made it, so they follow what the decoder was really given.
                const double s = fields[f].data[static_cast<size_t>(row) * p.fieldWidth + x];
                const double i = s * sigmaOf(f, row) * decoders::kNtscCarrierI[x % 4];
                const double q = s * sigmaOf(f, row) * decoders::kNtscCarrierQ[x % 4];
                ASSERT_NEAR(frame.yRow(line)[x], s, 0.01) << line << " " << x;
                ASSERT_NEAR(frame.uRow(line)[x], c.gain * (-i * std::sin(theta) + q * std::cos(theta)), 0.05);
                ASSERT_NEAR(frame.vRow(line)[x], c.gain * (i * std::cos(theta) + q * std::sin(theta)), 0.05);
            }
    }
}

// These failures come as exceptions from decodeFrames. Building, configuring and binding must all
// succeed first, which the helper checks, so a decoder that refused earlier would fail this test
// too.
TEST(NnMervik, BrokenModelsAndMissingModelsStopTheDecode) {
    const auto fields = twoFields(smallNtsc(), [](int, int, int) { return uint16_t(30000); });
    ModelPtr twoChannels = loadModel("color_two_channels");
    struct Case {
        int32_t kind;
        // A pointer, because a ModelPtr cannot be copied into the list of cases. Both models it
        // points to outlive the loop.
        const ModelPtr* model;
        const char* message;
    };
    const ModelPtr none;
    // The frame variant reports its error under the name of the field variant, so the last two
    // messages are the same.
    for (const Case& c : {Case{TSR_DEC_MERVIK2_COLOR_CNN, &twoChannels, "mervik2_color_cnn: unexpected output tensor shape"},
                          Case{TSR_DEC_MERVIK2_COLOR_CNN, &none, "mervik2_color_cnn: no NN model bound"},
                          Case{TSR_DEC_MERVIK2_LUMA_SEP, &none, "mervik2_luma_sep: no NN model bound"},
                          Case{TSR_DEC_MERVIK2_LUMA_SEP_FRAME, &none, "mervik2_luma_sep: no NN model bound"}}) {
        auto decoder = mervik(c.kind, *c.model);
        try {
            decodeOne(*decoder, fields);
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(NnMervik, OnlyNtscIsAccepted) {
    metadata::VideoParameters pal = smallNtsc();
    pal.system = metadata::VideoSystem::PAL;
    for (int32_t kind : {TSR_DEC_MERVIK2_COLOR_CNN, TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME}) {
        // Clears the text left by the kind before, so that the message compared below must come
        // from this configure call.
        tsr_clear_last_error();
        EXPECT_FALSE(decoders::registry::build(kind, {})->configure(pal));
        EXPECT_STREQ(tsr_last_error(), "mervik decoders are for NTSC video sources only");
    }
}

// Flat luma plus a subcarrier of samples (c0, c1, -c0, -c1): the notch model returns the luma, and
// sample-and-hold demodulation holds I = sigma c1 and Q = -sigma c0 along the row.
constexpr double kLuma = 30000.0, kC0 = 2000.0, kC1 = -1200.0;

uint16_t lumaPlusCarrier(int, int, int x) {
    const double chroma[4] = {kC0, kC1, -kC0, -kC1};
    return static_cast<uint16_t>(kLuma + chroma[x % 4]);
}

TEST(NnMervik, LumaSeparationDemodulatesTheRemainderSampleAndHold) {
    ModelPtr model = loadModel("luma_notch");
    const metadata::VideoParameters p = smallNtsc();
    const auto fields = twoFields(p, lumaPlusCarrier);
    OptionMaps unfiltered;
    // The low-pass would scale the held chroma by the sum of its taps, so it is switched off to
    // compare the held values themselves.
    unfiltered.booleans["nn_chroma_bandpass"] = false;
    for (int32_t kind : {TSR_DEC_MERVIK2_LUMA_SEP, TSR_DEC_MERVIK2_LUMA_SEP_FRAME}) {
        SCOPED_TRACE(kind);
        auto decoder = mervik(kind, model, unfiltered);
        const ComponentFrame frame = decodeOne(*decoder, fields);
        for (int line = 0; line < frame.height; ++line) {
            const int s = sigmaOf(line % 2, line / 2);
            const double i = s * kC1, q = -s * kC0;
            // Away from the row ends (the notch sees zero padding there) and after the first hold.
            for (int x = 24; x < 40; ++x) {
                ASSERT_NEAR(frame.yRow(line)[x], kLuma, 0.01) << line << " " << x;
                ASSERT_NEAR(frame.uRow(line)[x], -i * kSin33 + q * kCos33, 0.05) << line << " " << x;
                ASSERT_NEAR(frame.vRow(line)[x], i * kCos33 + q * kSin33, 0.05) << line << " " << x;
            }
            // Chroma is written from the active start on, so the sample just before it, number 19,
            // stays exactly zero.
            EXPECT_EQ(frame.uRow(line)[p.activeVideoStart - 1], 0.0);
        }
    }
}

TEST(NnMervik, TheColourLowPassSmoothsTheHeldChroma) {
    ModelPtr model = loadModel("luma_notch");
    const auto fields = twoFields(smallNtsc(), lumaPlusCarrier);
    OptionMaps unfiltered;
    unfiltered.booleans["nn_chroma_bandpass"] = false;
    // The decoder is a temporary that goes at the end of this statement. The frame is moved out of
    // it by value and stays usable.
    const ComponentFrame held = decodeOne(*mervik(TSR_DEC_MERVIK2_LUMA_SEP, model, unfiltered), fields);
    const ComponentFrame smoothed = decodeOne(*mervik(TSR_DEC_MERVIK2_LUMA_SEP, model), fields);
    // A constant run through the filter comes out as the constant times the sum of the taps, so
    // the check holds even if the taps do not add up to exactly 1.
    double taps = 0.0;
    for (double t : decoders::filter::c_colorlp_b) taps += t;
    // In the middle of the active span the low-pass sees only the held constant.
    for (int x = 30; x < 34; ++x) EXPECT_NEAR(smoothed.uRow(0)[x], held.uRow(0)[x] * taps, 0.05) << x;
    // The chroma steps up near the active start, so smoothing has to change this sample. Without
    // this check, a low-pass that was never applied could pass the loop above.
    EXPECT_NE(smoothed.uRow(0)[21], held.uRow(0)[21]);
}

struct BurstCase {
    const char* label;
    double amplitude;
    int sigma;
    bool valid;
};

// A burst on the reference phase is rotated by 33 degrees; one too weak is left alone.
TEST(NnMervik, BurstDeviationNeedsAMeasurableBurst) {
    const metadata::VideoParameters p = smallNtsc();
    // One subcarrier period at four samples each: with amplitude 4000 the burst runs 24000, 20000,
    // 16000, 20000 around its level of 20000.
    const int reference[4] = {1, 0, -1, 0};
    for (const BurstCase& c : {BurstCase{"strong", 4000.0, 1, true}, BurstCase{"strong, other sign", 4000.0, -1, true},
                               BurstCase{"weak", 2000.0, 1, false}}) {
        SCOPED_TRACE(c.label);
        std::vector<uint16_t> row(p.fieldWidth, 20000);
        for (int x = p.colourBurstStart; x < p.colourBurstEnd; ++x)
            row[x] = static_cast<uint16_t>(20000 + c.amplitude * reference[x % 4]);
        const auto deviation = decoders::mervik::detectBurstDeviation(row.data(), p, c.sigma);
        EXPECT_EQ(deviation.valid, c.valid);
        // A valid result is the 33 degree rotation times the line's sign, so sigma = -1 negates
        // both parts, a further half turn. An invalid one is the identity, cosine 1 and sine 0,
        // which a caller can apply without changing the chroma. The cases place the limit between
        // amplitudes 2000 and 4000.
        EXPECT_NEAR(deviation.c, c.valid ? c.sigma * kCos33 : 1.0, 1e-12);
        EXPECT_NEAR(deviation.s, c.valid ? c.sigma * kSin33 : 0.0, 1e-12);
    }
}

TEST(NnMervik, LineSignsFollowTheFieldPhase) {
    // Each entry holds a phase, the value to use outside the range, and the sign expected for row
    // 0. Phases 1 and 4 start positive, 2 and 3 negative. For 0, -1 and 5 the passed value itself
    // is the sign; phases 2 and 3 give -1 although 1 is passed, so a known phase ignores it.
    const std::vector<std::tuple<int32_t, int, int>> firstRow = {{1, 1, 1}, {2, 1, -1}, {3, 1, -1}, {4, 1, 1},
                                                                 {0, 1, 1}, {-1, -1, -1}, {5, -1, -1}};
    for (const auto& [phase, outside, sign] : firstRow) {
        EXPECT_EQ(decoders::mervik::lineSign(phase, 0, outside), sign) << phase;
        // Row 3 is odd, so its sign is the opposite of row 0's, also when the first sign came from
        // the fallback value.
        EXPECT_EQ(decoders::mervik::lineSign(phase, 3, outside), -sign) << phase;
    }
}

}  // namespace
}  // namespace tsr::test
