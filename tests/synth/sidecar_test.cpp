/*
 * Writes generated captures to a temporary directory and reads them back to check files, metadata
 * and samples. TBC captures go through the library's JSON and database readers and must equal the
 * model in memory; raw captures are described by their .meta sidecar, and their samples are
 * converted back and compared within a tolerance per encoding. Further tests check the layout of
 * the truth planes, the wider window of a raw capture and the error text left behind when a write
 * fails. The options come from small and flat.
 */
#include <gtest/gtest.h>

#include "base/error_state.h"
#include "format/frame_layout.h"
#include "format/sample_encoding.h"
#include "metadata/cvbs_metadata_sqlite.h"
#include "signal_probe.h"
#include "test_support.h"
#include "param_names.h"

namespace {

using namespace tsr::test::synth;
using tsr::format::SampleEncoding;
using tsr::synth::Options;
using tsr::synth::Pattern;
using tsr::synth::SidecarFormat;
using tsr::synth::Standard;

// Dropouts are asked for so that the comparison of dropOuts after reading back has entries to
// compare.
Options small(Standard standard) {
    Options options;
    options.standard = standard;
    options.pattern = Pattern::Bars;
    options.frames = 1;
    options.dropoutsPerField = 3;
    return options;
}

Options flat(Standard standard, tsr::synth::Rgb colour, int frames) {
    Options options;
    options.standard = standard;
    options.pattern = Pattern::Flat;
    options.flatColour = colour;
    options.frames = frames;
    return options;
}

class SynthTbcSidecar : public ::testing::TestWithParam<const char*> {};

// The sidecar reads back through the library's own readers to the model that was generated.
TEST_P(SynthTbcSidecar, ReadsBackToTheGeneratedModel) {
    tsr::test::TempDir dir;
    for (Standard standard : {Standard::Pal, Standard::Ntsc, Standard::PalM}) {
        const Capture capture = tsr::synth::generate(small(standard));
        // Named after the standard, so the three captures can share one directory.
        const std::string base = (dir / tsr::synth::standardName(standard)).string();
        ASSERT_TRUE(tsr::synth::writeCapture(capture, base, SidecarFormat::Both, ""));
        EXPECT_EQ(readFile<uint16_t>(base + ".tbc"), capture.samples);
        EXPECT_FALSE(std::filesystem::exists(base + "_chroma.tbc"));

        tsr::metadata::LdDecodeMetaData read;
        // Both sidecars were written, and the parameter picks the one to read, so the runs for
        // .tbc.json and .tbc.db check the same model through different readers.
        ASSERT_TRUE(read.read(base + GetParam())) << tsr::detail::get_last_error();
        EXPECT_EQ(read.getVideoParameters(), capture.metadata.getVideoParameters());
        ASSERT_EQ(read.getNumberOfFields(), 2);
        // Fields are numbered from 1, and the single frame holds two.
        for (int n = 1; n <= 2; ++n) {
            const auto& got = read.getField(n);
            const auto& want = capture.metadata.getField(n);
            EXPECT_EQ(got.seqNo, want.seqNo);
            EXPECT_EQ(got.isFirstField, want.isFirstField);
            EXPECT_EQ(got.fieldPhaseID, want.fieldPhaseID);
            EXPECT_EQ(got.medianBurstIRE, want.medianBurstIRE);
            EXPECT_EQ(got.dropOuts, want.dropOuts);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SynthTbcSidecar, ::testing::Values(".tbc.json", ".tbc.db"),
                         tsr::test::caseNames([](const char* suffix) { return std::string(suffix); }));

TEST(SynthFiles, YcCaptureWritesLumaAndChromaFilesBesideOneSidecar) {
    tsr::test::TempDir dir;
    Options options = small(Standard::Ntsc);
    options.yc = true;
    const Capture capture = tsr::synth::generate(options);
    const std::string base = (dir / "yc").string();
    ASSERT_TRUE(tsr::synth::writeCapture(capture, base, SidecarFormat::Json, ""));
    EXPECT_EQ(readFile<uint16_t>(base + ".tbc"), capture.samples);
    EXPECT_EQ(readFile<uint16_t>(base + "_chroma.tbc"), capture.chroma);
    EXPECT_TRUE(std::filesystem::exists(base + ".tbc.json"));
    EXPECT_FALSE(std::filesystem::exists(base + ".tbc.db"));
}

// The state is the name the signal state must resolve to, and the tolerance applies to luma and
// chroma alike.
struct CvbsCase {
    Standard standard;
    SampleEncoding encoding;
    int tolerance;  // canonical units the encoding may lose
    const char* state;
};

// A 10-bit step is 64 canonical units, so rounding to the nearest step may move a sample by up to
// 32, the tolerance of the CVBS_U10_4FSC case.
const CvbsCase kCvbs[] = {
    {Standard::Pal, SampleEncoding::CVBS_U16_4FSC, 0, "STANDARD_TBC_UNLOCKED"},
    {Standard::Ntsc, SampleEncoding::CVBS_S16_4FSC, 1, "STANDARD_TBC_LOCKED"},
    {Standard::PalM, SampleEncoding::CVBS_U10_4FSC, 32, "STANDARD_TBC_LOCKED"},
    {Standard::Pal, SampleEncoding::CVBS_TPG21_4FSC, 0, "STANDARD_TBC_UNLOCKED"},
};

class SynthCvbs : public ::testing::TestWithParam<CvbsCase> {};

// A raw capture declares itself in its .meta sidecar, and its stored samples convert back to the
// generated ones with the library's own conversions.
TEST_P(SynthCvbs, SidecarDeclaresTheCaptureAndSamplesConvertBack) {
    const CvbsCase& c = GetParam();
    tsr::test::TempDir dir;
    Options options = small(c.standard);
    // Choosing an encoding is what turns the capture into a raw one, written as .cvbs files with a
    // .meta sidecar even though Json is passed below.
    options.cvbsEncoding = c.encoding;
    options.yc = true;
    const Capture capture = tsr::synth::generate(options);
    const std::string base = (dir / "raw").string();
    ASSERT_TRUE(tsr::synth::writeCapture(capture, base, SidecarFormat::Json, ""));
    EXPECT_FALSE(std::filesystem::exists(base + ".cvbs.json"));

    const auto meta = tsr::metadata::readCvbsMetadata(base + ".meta");
    ASSERT_TRUE(meta) << tsr::detail::get_last_error();
    const auto& preset = presetOf(c.standard);
    // Compares addresses: the reader must resolve to the same preset object that presetOf returns,
    // not to an equal copy.
    EXPECT_EQ(meta->videoStandard, &preset);
    EXPECT_EQ(meta->sampleEncoding, c.encoding);
    EXPECT_STREQ(tsr::format::getSignalState(meta->signalState).name, c.state);
    EXPECT_TRUE(meta->isYc);
    EXPECT_EQ(meta->numberOfSequentialFrames, 1);
    ASSERT_TRUE(meta->blackLevel);
    const int32_t blanking10b = preset.levels10b.blanking;
    // The level is stored in the encoding's own units. The cast passes on its low 16 bits, the
    // form in which samples are handed to the conversions: an unsigned level of 40000 goes in as
    // -25536.
    EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(c.encoding, static_cast<int16_t>(*meta->blackLevel),
                                                             blanking10b),
              preset.black10b * 64);

    // Windows are those the library derives for sync-start rows of this standard.
    const auto& params = capture.metadata.getVideoParameters();
    const auto derived = tsr::format::makeCvbsVideoParameters(preset, c.encoding, std::nullopt,
                                                              tsr::format::FrameLayout::FIELD_RASTER);
    EXPECT_EQ(params.activeVideoStart, derived.activeVideoStart);
    EXPECT_EQ(params.activeVideoEnd, derived.activeVideoEnd);
    EXPECT_EQ(params.colourBurstStart, derived.colourBurstStart);

    // The file is laid out as two field rasters per frame, as its frame count tells the reader.
    EXPECT_EQ(tsr::format::resolveFrameLayout(tsr::format::FrameLayout::AUTO, preset, meta->signalState, 2,
                                              std::filesystem::file_size(base + ".cvbs"),
                                              meta->numberOfSequentialFrames),
              tsr::format::FrameLayout::FIELD_RASTER);

    const auto luma = readFile<int16_t>(base + ".cvbs");
    const auto chroma = readFile<int16_t>(base + "_chroma.cvbs");
    // Sizes must agree before the loop below, which indexes stored and generated samples with one
    // counter.
    ASSERT_EQ(luma.size(), capture.samples.size());
    ASSERT_EQ(chroma.size(), capture.chroma.size());
    std::vector<uint16_t> canonical(luma.size()), chromaCanonical(chroma.size());
    tsr::format::convertCompositeSamplesToCanonical(c.encoding, luma.data(), canonical.data(), luma.size(), blanking10b);
    tsr::format::convertChromaSamplesToCanonical(c.encoding, chroma.data(), chromaCanonical.data(), chroma.size(),
                                                 blanking10b);
    int worst = 0, worstChroma = 0;
    for (size_t i = 0; i < luma.size(); ++i) {
        worst = std::max(worst, std::abs(canonical[i] - capture.samples[i]));
        // The reader lifts chroma onto blanking; ours is centred on 32768.
        const int lifted = std::clamp(capture.chroma[i] - 32768 + blanking10b * 64, 0, 65535);
        // With blanking10b at 256, a chroma sample of 30000 lifts to 30000 - 32768 + 16384 =
        // 13616, while one of 10000 would land at -6384 and clamps to 0.
        worstChroma = std::max(worstChroma, std::abs(chromaCanonical[i] - lifted));
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_LE(worstChroma, c.tolerance);
}

// PAL occurs twice, so the encoding is part of the name to keep it unique.
INSTANTIATE_TEST_SUITE_P(Encodings, SynthCvbs, ::testing::ValuesIn(kCvbs), tsr::test::caseNames([](const CvbsCase& c) {
                             return tsr::test::nameOf(c.standard) + " " + tsr::format::getSampleEncoding(c.encoding).name;
                         }));

// Truth: per frame R', G' then B' planes of the active window; where a half line shows no
// picture it holds the blanking level in picture units (below black with NTSC's set-up).
TEST(SynthFiles, TruthFileHoldsTheActiveWindowOfEveryFrame) {
    tsr::test::TempDir dir;
    // Different red and blue values make swapped planes show up, and 0.25, 0.5 and 1.0 are exact
    // in binary, so picture samples can be compared with EXPECT_EQ.
    const Capture capture = tsr::synth::generate(flat(Standard::Ntsc, {0.25f, 0.5f, 1.0f}, 2));
    const auto truthPath = dir / "truth.f32";
    ASSERT_TRUE(tsr::synth::writeCapture(capture, (dir / "cap").string(), SidecarFormat::Json, truthPath.string()));
    const auto truth = readFile<float>(truthPath);
    const auto& params = capture.metadata.getVideoParameters();
    const int width = params.activeVideoEnd - params.activeVideoStart;
    const int height = params.lastActiveFrameLine - params.firstActiveFrameLine + 1;
    ASSERT_EQ(capture.truthWidth, width);
    ASSERT_EQ(capture.truthHeight, height);
    ASSERT_EQ(truth.size(), static_cast<size_t>(2 * 3 * width * height));
    EXPECT_EQ(truth, capture.truth);

    const size_t plane = static_cast<size_t>(width) * height;
    // Zero is black and one is white here, so blanking below black comes out negative: a set-up of
    // 7.5 IRE gives -7.5 / 92.5, about -0.081.
    const float blank = static_cast<float>(params.blanking16bIre - params.black16bIre) /
                        static_cast<float>(params.white16bIre - params.black16bIre);
    for (int frame = 0; frame < 2; ++frame) {
        // A frame takes three planes, so frame 1 starts at 3 * plane and its blue plane two planes
        // further on, at 5 * plane.
        const float* r = &truth[3 * plane * frame];
        const float* b = r + 2 * plane;
        EXPECT_EQ(r[100 * width + 10], 0.25f);
        EXPECT_EQ(b[100 * width + width - 1], 1.0f);
        // Frame line 39 is line 283, which shows picture only from its middle on.
        EXPECT_FLOAT_EQ(r[0], blank);
        EXPECT_EQ(r[width - 1], 0.25f);
        // Frame line 524 is line 263, which shows picture only up to its middle.
        EXPECT_EQ(r[(height - 1) * width], 0.25f);
        EXPECT_FLOAT_EQ(r[(height - 1) * width + width - 1], blank);
    }
}

// A raw capture's window is wider than the line's picture: the signal is the TBC's, and the truth
// shows blanking (black, for PAL) where the line has no picture.
TEST(SynthFiles, RawCaptureCarriesTheSameSignalWithBlankingAtTheWindowEdges) {
    Options options = flat(Standard::Pal, {0.5f, 0.5f, 0.25f}, 1);
    const Capture tbc = tsr::synth::generate(options);
    // The encoding is the one option changed between the two captures, so a difference in the
    // window comes from it.
    options.cvbsEncoding = SampleEncoding::CVBS_U16_4FSC;
    const Capture raw = tsr::synth::generate(options);
    EXPECT_EQ(raw.samples, tbc.samples);

    const auto& tbcParams = tbc.metadata.getVideoParameters();
    const auto& rawParams = raw.metadata.getVideoParameters();
    const int lead = tbcParams.activeVideoStart - rawParams.activeVideoStart;
    const int tail = rawParams.activeVideoEnd - tbcParams.activeVideoEnd;
    // Both margins must exist, or the columns lead - 1 and truthWidth - tail would not lie in
    // them.
    ASSERT_GT(lead, 0);
    ASSERT_GT(tail, 0);
    // Row 100 of the red plane. For a width of 930 with a lead of 5 and a tail of 3, the picture
    // would fill columns 5 to 926, and columns 4 and 927 would be blank.
    const float* r = &raw.truth[100 * raw.truthWidth];
    EXPECT_EQ(r[lead - 1], 0.0f);
    EXPECT_EQ(r[lead], 0.5f);
    EXPECT_EQ(r[raw.truthWidth - tail - 1], 0.5f);
    EXPECT_EQ(r[raw.truthWidth - tail], 0.0f);
}

TEST(SynthFiles, WriteFailuresSayWhy) {
    Options options = small(Standard::Pal);
    options.keepTruth = false;
    const Capture capture = tsr::synth::generate(options);
    EXPECT_TRUE(capture.truth.empty());
    // Clearing first proves that the message comes from the write that follows.
    tsr::detail::clear_last_error();
    EXPECT_FALSE(tsr::synth::writeCapture(capture, "/nonexistent-dir/cap", SidecarFormat::Json, ""));
    EXPECT_EQ(tsr::detail::get_last_error(), "tessaro-synth: could not write /nonexistent-dir/cap.tbc");

    tsr::test::TempDir dir;
    // The directory exists this time, so the failure comes from asking for a truth file when
    // keepTruth was off.
    EXPECT_FALSE(tsr::synth::writeCapture(capture, (dir / "cap").string(), SidecarFormat::Json,
                                          (dir / "truth").string()));
    EXPECT_EQ(tsr::detail::get_last_error(), "tessaro-synth: the capture was generated without its truth");
}

}  // namespace
