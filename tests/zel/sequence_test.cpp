// The multi-field window decode: its neighbours, the parameters it derives from the window, and
// the closed-form chroma start.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/holographic_init.h"
#include "engine/sequence.h"
#include "engine/sequence_step.h"
#include "engine/symmetric_band.h"
#include "zel_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

// Fields `first` .. `first + count - 1` of a generator capture as window observations.
std::vector<zel::FieldObs> observations(const tsr::synth::Capture& capture, int first, int count,
                                        const zel::ZelConfig& config = {}) {
    const zel::FieldGeometry g = tsr::test::zelGeometry(capture);
    std::vector<zel::FieldObs> out;
    for (int i = first; i < first + count; ++i) {
        const zel::FieldInput input{tsr::test::zelField(capture, i), i % 2 == 0};
        out.push_back(zel::PrepareFieldObs(input, g, config, i % 2));
    }
    return out;
}

std::vector<zel::DecodedField> decodeWindow(const tsr::synth::Capture& capture, const std::vector<zel::FieldObs>& obs,
                                            const zel::ZelConfig& config, zel::SequenceDiagnostics* diagnostics) {
    zel::Fft2d fft;
    return zel::DecodeFieldWindow(obs, tsr::test::zelGeometry(capture), config, fft, diagnostics);
}

TEST(ZelSequence, NeighbourOffsets) {
    struct Case {
        bool wide, bidirectional, pal;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {true, true, true, {-4, -3, -2, -1, 1, 2, 3, 4}}, {true, false, true, {-4, -3, -2, -1}},
        {true, true, false, {-3, -2, -1, 1, 2, 3}},       {true, false, false, {-3, -2, -1}},
        {false, true, true, {-2, -1, 1, 2}},              {false, false, false, {-2, -1}},
    };
    for (const Case& c : cases) {
        zel::ZelConfig config;
        config.wideWindow = c.wide;
        config.bidirectional = c.bidirectional;
        EXPECT_EQ(zel::NeighbourOffsets(config, c.pal), c.expected) << c.wide << c.bidirectional << c.pal;
    }
}

// Noise sets the robust scale and the photometric tolerance, each within its bounds.
TEST(ZelSequence, ScalesFollowTheNoise) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Flat);
    for (const float sigma : {0.0f, 1.0f, 5.0f}) {
        std::vector<zel::FieldObs> obs = observations(capture, 0, 2);
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (zel::FieldObs& o : obs)
            for (size_t i = 0; i < o.composite.size(); ++i) o.composite.data()[i] += sigma * noise(random);
        zel::ZelConfig config;
        config.cgIterations = 0;
        zel::SequenceDiagnostics d;
        decodeWindow(capture, obs, config, &d);
        EXPECT_NEAR(d.noiseIre, sigma, 0.1f * sigma + 0.05f);
        EXPECT_FLOAT_EQ(d.temporalRobustScale, std::clamp(7.0f * d.noiseIre, 4.0f, 20.0f));
        EXPECT_FLOAT_EQ(d.drizzleScale, std::clamp(3.0f * d.noiseIre, 3.0f, 12.0f));
    }
}

// A still, noise-free picture has no luma/chroma ambiguity: no temporal strength, and the fields
// are refined on their own, exactly as zel2d refines each field.
TEST(ZelSequence, StillCleanWindowNeedsNoNeighbours) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Bars, 0.0, false, 3);
    const std::vector<zel::FieldObs> obs = observations(capture, 0, 6);
    zel::SequenceDiagnostics d;
    d.ambiguity = -1.0f;
    const std::vector<zel::DecodedField> decoded = decodeWindow(capture, obs, {}, &d);
    EXPECT_GE(d.ambiguity, 0.0f);
    EXPECT_LT(d.ambiguity, 0.1f);
    EXPECT_EQ(d.temporalStrength, 0.0f);
    zel::ZelConfig pal;
    pal.pal = false;
    zel::Fft2d fft;
    const zel::HoloInit h =
        zel::HolographicInit(obs[3].composite, obs[3].carrier, tsr::test::zelGeometry(capture), pal, fft);
    const zel::RefineResult alone = zel::VariationalRefine(obs[3].composite, obs[3].carrier, h.chroma, pal, {});
    EXPECT_TRUE(std::equal(alone.chroma.data(), alone.chroma.data() + alone.chroma.size(), decoded[3].chroma.data()));
}

// Fewer fields than the pair distance: nothing is measured.
TEST(ZelSequence, ShortWindowIsNotMeasured) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Pal, Pattern::Moving);
    zel::SequenceDiagnostics d;
    d.ambiguity = -1.0f;
    decodeWindow(capture, observations(capture, 0, 4), {}, &d);
    EXPECT_EQ(d.ambiguity, -1.0f);
    EXPECT_EQ(d.temporalStrength, 0.0f);
}

// PAL: the initialisations are made from the composite without its asymmetric chroma-band detail,
// which luma keeps.
TEST(ZelSequence, NoIterationsGiveTheInitialisations) {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Pal, Pattern::Moving);
    const std::vector<zel::FieldObs> obs = observations(capture, 0, 3);
    zel::ZelConfig config;
    config.cgIterations = 0;
    const std::vector<zel::DecodedField> decoded = decodeWindow(capture, obs, config, nullptr);
    zel::Fft2d fft;
    zel::ZelConfig pal = config;
    pal.pal = true;
    for (size_t i = 0; i < obs.size(); ++i) {
        const zel::FloatPlane source =
            zel::RemoveAsymmetricChromaBand(obs[i].composite, zel::kAsymmetryRemovedBelow, zel::kAsymmetryKeptAbove);
        const zel::HoloInit h = zel::HolographicInit(source, obs[i].carrier, tsr::test::zelGeometry(capture), pal, fft);
        const zel::FloatPlane luma = zel::ResidualLuma(obs[i].composite, h.chroma, obs[i].carrier);
        EXPECT_TRUE(std::equal(h.chroma.data(), h.chroma.data() + h.chroma.size(), decoded[i].chroma.data()));
        EXPECT_TRUE(std::equal(luma.data(), luma.data() + luma.size(), decoded[i].luma.data()));
    }
}

struct TemporalWindow {
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Moving, 0.0, false, 3);
    const std::vector<zel::FieldObs> obs = observations(capture, 0, 6);
    zel::ZelConfig config = [] {
        zel::ZelConfig c;
        c.temporalStrength = 0.3f;
        c.recomposeLuma = false;
        return c;
    }();
};

// With neighbours, in the joint refinement of later sweeps, luma is an unknown of its own: left
// unrecomposed it no longer equals composite - Re(C carrier).
TEST(ZelSequence, TemporalRefinementKeepsLumaAsAnUnknown) {
    const TemporalWindow w;
    const std::vector<zel::DecodedField> decoded = decodeWindow(w.capture, w.obs, w.config, nullptr);
    double apart = 0.0;
    for (size_t i = 0; i < w.obs.size(); ++i) {
        const zel::FloatPlane recomposed = zel::ResidualLuma(w.obs[i].composite, decoded[i].chroma, w.obs[i].carrier);
        for (size_t k = 0; k < recomposed.size(); ++k)
            apart = std::max(apart, static_cast<double>(std::abs(recomposed.data()[k] - decoded[i].luma.data()[k])));
    }
    EXPECT_GT(apart, 0.01);
}

TEST(ZelSequence, TemporalRefinementResultsDoNotDependOnTheThreadCount) {
    const TemporalWindow w;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::vector<zel::DecodedField> one = decodeWindow(w.capture, w.obs, w.config, nullptr);
    omp_set_num_threads(2);
    const std::vector<zel::DecodedField> two = decodeWindow(w.capture, w.obs, w.config, nullptr);
    omp_set_num_threads(threads);
    for (size_t i = 0; i < w.obs.size(); ++i) {
        EXPECT_TRUE(std::equal(one[i].luma.data(), one[i].luma.data() + one[i].luma.size(), two[i].luma.data()));
        EXPECT_TRUE(std::equal(one[i].chroma.data(), one[i].chroma.data() + one[i].chroma.size(), two[i].chroma.data()));
    }
}

// Observations that agree with one luma and chroma under three different carriers determine that
// chroma exactly; trusted neighbours take the estimate nearly all the way there (their robust
// weights, from the residual at the start, fall just short of full trust).
TEST(ZelSequence, ClosedFormChromaFromConsistentNeighbours) {
    const zel::Complex truth{12.0f, -7.0f};
    const float luma = 40.0f;
    zel::FloatPlane s(2, 3);
    zel::ComplexPlane c(2, 3);
    std::vector<zel::NeighborTerm> terms(2);
    for (zel::NeighborTerm& t : terms) {
        t.composite = zel::FloatPlane(2, 3);
        t.carrier = zel::ComplexPlane(2, 3);
        t.confidence = zel::FloatPlane(2, 3, 1.0f);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const zel::Complex carrier = std::polar(1.0f, 0.7f * static_cast<float>(i));
        c.data()[i] = carrier;
        s.data()[i] = luma + zel::reMul(truth, carrier);
        terms[0].carrier.data()[i] = -carrier;                         // a frame away in NTSC
        terms[1].carrier.data()[i] = carrier * zel::Complex(0, 1);   // a quarter turn
        for (zel::NeighborTerm& t : terms) t.composite.data()[i] = luma + zel::reMul(truth, t.carrier.data()[i]);
    }
    const zel::ComplexPlane start(2, 3, truth + zel::Complex(0.5f, 0.5f));
    const zel::ComplexPlane out = zel::PsiClosedForm(s, c, terms, start);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_LT(std::abs(out.data()[i] - truth), 0.05f * std::abs(start.data()[i] - truth));
    }
    // Without neighbours (or with untrusted ones) the estimate stays.
    for (zel::NeighborTerm& t : terms) t.confidence = zel::FloatPlane(2, 3, 0.0f);
    EXPECT_EQ(zel::PsiClosedForm(s, c, terms, start).at(1, 2), start.at(1, 2));
}

}  // namespace
