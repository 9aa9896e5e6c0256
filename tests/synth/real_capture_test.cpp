/*
 * Loads captures and their JSON metadata from the captures directory, generates signals with
 * matching settings and compares the two. Geometry is taken from the metadata, chroma is judged by
 * its median, and colour bursts by the phasors that bursts computes line by line. The phase tests
 * first make sure that the phase IDs agree, because burst phase is comparable between fields of
 * the same ID. Without the capture files the fixture skips the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "signal_probe.h"
#include "test_support.h"

// The generator's conventions checked against captures real tools made: the NTSC composite
// capture (phase IDs 3 and 4) and the PAL LaserDisc (phase IDs 5, 6, 7 and, after a jump, 4).
namespace {

using namespace tsr::test::synth;
using tsr::synth::Options;
using tsr::synth::Standard;

class RealCapture {
public:
    // The sidecar's name is the full file name plus .json, as in ntsc_composite.tbc.json. Tests
    // assert ok() before they use the metadata, from which row takes its stride.
    explicit RealCapture(const std::string& name) {
        const auto base = tsr::test::capturesDir() / name;
        ok_ = meta_.read(base.string() + ".json");
        samples_ = readFile<uint16_t>(base);
    }
    bool ok() const { return ok_; }
    const tsr::metadata::LdDecodeMetaData& meta() const { return meta_; }
    std::span<const uint16_t> row(int field, int line) const {
        const auto& p = meta_.getVideoParameters();
        return {samples_.data() + (static_cast<size_t>(field) * p.fieldHeight + line) * p.fieldWidth,
                static_cast<size_t>(p.fieldWidth)};
    }

private:
    tsr::metadata::LdDecodeMetaData meta_;
    std::vector<uint16_t> samples_;
    bool ok_ = false;
};

class SynthVersusReal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures beside the project";
    }
};

Capture generate(Standard standard, int firstPhaseId, int frames) {
    Options options;
    options.standard = standard;
    options.pattern = tsr::synth::Pattern::Ramp;
    options.frames = frames;
    options.firstPhaseId = firstPhaseId;
    return tsr::synth::generate(options);
}

// Burst phasors of every line over whole carrier cycles of the burst's flat part.
std::vector<std::complex<double>> bursts(int height, const std::function<std::span<const uint16_t>(int)>& rowOf,
                                         int first, int last, double cyclesPerSample) {
    std::vector<std::complex<double>> out;
    // The index in the result is the line number, which burstless and the line loops rely on.
    for (int line = 0; line < height; ++line) out.push_back(carrier(rowOf(line), first, last, cyclesPerSample));
    return out;
}

std::set<int> burstless(const std::vector<std::complex<double>>& z) {
    std::vector<double> amplitudes;
    for (const auto& v : z) amplitudes.push_back(std::abs(v));
    std::vector<double> sorted = amplitudes;
    // The median stands for a normal burst as long as most lines have one. nth_element reorders
    // its input, so it works on a copy and amplitudes keeps line order. Amplitudes of 100, 98, 3
    // and 101 give a median of 100, a limit of 50 and the result {2}.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    std::set<int> out;
    for (size_t i = 0; i < amplitudes.size(); ++i)
        if (amplitudes[i] < sorted[sorted.size() / 2] / 2) out.insert(static_cast<int>(i));
    return out;
}

TEST_F(SynthVersusReal, TbcGeometryIsWhatCaptureToolsWrite) {
    for (auto [name, standard] : {std::pair{"ntsc_composite.tbc", Standard::Ntsc},
                                  std::pair{"pal_composite_ld.tbc", Standard::Pal}}) {
        const RealCapture real(name);
        ASSERT_TRUE(real.ok()) << name;
        const auto& want = real.meta().getVideoParameters();
        const Capture synth = generate(standard, 1, 1);
        const auto& got = synth.metadata.getVideoParameters();
        EXPECT_EQ(got.system, want.system) << name;
        EXPECT_EQ(got.fieldWidth, want.fieldWidth) << name;
        EXPECT_EQ(got.fieldHeight, want.fieldHeight) << name;
        EXPECT_EQ(got.colourBurstStart, want.colourBurstStart) << name;
        EXPECT_EQ(got.colourBurstEnd, want.colourBurstEnd) << name;
        EXPECT_EQ(got.activeVideoStart, want.activeVideoStart) << name;
        EXPECT_EQ(got.activeVideoEnd, want.activeVideoEnd) << name;
        EXPECT_EQ(got.sampleRate, want.sampleRate) << name;
        EXPECT_EQ(got.white16bIre, want.white16bIre) << name;
    }
}

// The chroma file of a Y/C pair sits on 32768, as the capture tools write it.
TEST_F(SynthVersusReal, YcChromaIsCentredLikeTheCaptureTools) {
    std::vector<uint16_t> chroma = readFile<uint16_t>(tsr::test::capturesDir() / "ntsc_svideo_chroma.tbc");
    ASSERT_FALSE(chroma.empty());
    std::nth_element(chroma.begin(), chroma.begin() + chroma.size() / 2, chroma.end());
    // The median is hardly moved by the carrier's swings about its centre, so it reads the offset
    // directly. A recorded signal is allowed 300 units of error, while the generated one below
    // must hit 32768 exactly.
    EXPECT_NEAR(chroma[chroma.size() / 2], 32768, 300);

    Options options;
    options.standard = Standard::Ntsc;
    options.frames = 1;
    options.yc = true;
    std::vector<uint16_t> ours = tsr::synth::generate(options).chroma;
    std::nth_element(ours.begin(), ours.begin() + ours.size() / 2, ours.end());
    EXPECT_EQ(ours[ours.size() / 2], 32768);
}

// Same phase IDs, same burst phase line by line (the console's burst sits 9 degrees off the
// standard's).
TEST_F(SynthVersusReal, NtscBurstPhaseMatchesTheCompositeCapture) {
    const RealCapture real("ntsc_composite.tbc");
    ASSERT_TRUE(real.ok());
    const Capture synth = generate(Standard::Ntsc, 3, 1);
    for (int field = 0; field < 2; ++field) {
        ASSERT_EQ(real.meta().getField(field + 1).fieldPhaseID, synth.metadata.getField(field + 1).fieldPhaseID);
        // At 0.25 cycles per sample the 20 samples from 84 to 104 hold five whole cycles, so a
        // constant level cancels out of the phasor.
        const auto a = bursts(263, [&](int l) { return real.row(field, l); }, 84, 104, 0.25);
        const auto b = bursts(263, [&](int l) { return row(synth, synth.samples, field, l); }, 84, 104, 0.25);
        for (int line = 20; line < 250; ++line)
            EXPECT_NEAR(wrapDegrees(phaseDegrees(a[line]) - phaseDegrees(b[line])), 0.0, 15.0) << field << " " << line;
    }
}

// Same phase IDs: the same lines without burst (the four-field burst blanking), the same V-switch
// (the phase steps from line to line agree), and near the top of the field, where the disc's
// timebase has not yet drifted, the same burst phase.
TEST_F(SynthVersusReal, PalBurstBlankingVSwitchAndPhaseMatchTheLaserDisc) {
    const RealCapture real("pal_composite_ld.tbc");
    ASSERT_TRUE(real.ok());
    // Four frames make eight fields with phase IDs 1 to 8, so the field with a given ID is found
    // at index ID - 1: the disc's ID 5 maps to field 4.
    const Capture synth = generate(Standard::Pal, 1, 4);
    const double cyclesPerSample = 283.7516 / 1135.0;
    for (int field = 0; field < 4; ++field) {
        const int id = real.meta().getField(field + 1).fieldPhaseID;
        const int ours = id - 1;
        ASSERT_EQ(synth.metadata.getField(ours + 1).fieldPhaseID, id);
        const auto a = bursts(313, [&](int l) { return real.row(field, l); }, 108, 132, cyclesPerSample);
        const auto b = bursts(313, [&](int l) { return row(synth, synth.samples, ours, l); }, 108, 132,
                              cyclesPerSample);
        const std::set<int> gaps = burstless(a);
        EXPECT_EQ(gaps, burstless(b)) << "phase ID " << id;
        for (int line = 6; line + 1 < 309; ++line) {
            // A line without burst has no meaningful phase, so both steps that touch it are left
            // out.
            if (gaps.count(line) || gaps.count(line + 1)) continue;
            // The step between neighbouring lines cancels a constant phase offset between the two
            // captures. Opposite V-switch senses would put the steps 180 degrees apart, far beyond
            // the tolerance of 20.
            const double realStep = phaseDegrees(a[line + 1]) - phaseDegrees(a[line]);
            const double ourStep = phaseDegrees(b[line + 1]) - phaseDegrees(b[line]);
            EXPECT_NEAR(wrapDegrees(realStep - ourStep), 0.0, 20.0) << "phase ID " << id << " line " << line;
            if (line < 40) {
                EXPECT_NEAR(wrapDegrees(phaseDegrees(a[line]) - phaseDegrees(b[line])), 0.0, 40.0)
                    << "phase ID " << id << " line " << line;
            }
        }
    }
}

}  // namespace
