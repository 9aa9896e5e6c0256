// The NN-assisted 3-D chroma with gain models whose effect is known.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cstring>
#include <random>

#include "../ntsc/ntsc_fixture.h"
#include "decoders/nntransform3d_fft_cpu.h"
#include "decoders/nntransform3d_model.h"
#include "decoders/nntransform3d_tile_fft.h"
#include "decoders/nntransform3d_window.h"
#include "log_capture.h"
#include "nn/ort_engine.h"
#include "nn_fixture.h"

namespace tsr::test {
namespace {

using decoders::registry::OptionMaps;
using output::ComponentFrame;

const SynthNtsc& barsClip() {
    static const SynthNtsc clip(synth::Pattern::Bars, 4);
    return clip;
}

std::unique_ptr<decoders::Decoder> makeDecoder(const SynthNtsc& clip, int32_t kind, const ModelPtr* model,
                                              OptionMaps maps = {}) {
    std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(kind, maps);
    EXPECT_TRUE(decoder->configure(clip.params()));
    if (model) {
        EXPECT_TRUE(decoders::registry::applyNnModel(kind, *decoder, (*model)->engine));
    }
    return decoder;
}

// Frames [first, first + count) of the clip decoded in one batch, with the decode path's
// look-behind and look-ahead.
std::vector<ComponentFrame> decodeWith(decoders::Decoder& decoder, const SynthNtsc& clip, int first, int count) {
    SynthCaptureSource source(clip.capture());
    std::vector<decoders::SourceField> fields;
    int32_t start = 0, end = 0;
    decoders::SourceField::loadFields(source, clip.capture().metadata, first + 1, count, decoder.getLookBehind(),
                                      decoder.getLookAhead(), fields, start, end);
    std::vector<ComponentFrame> frames;
    decoder.decodeFrames(fields, start, end, frames);
    return frames;
}

std::vector<ComponentFrame> decodeBatch(const SynthNtsc& clip, int32_t kind, const ModelPtr* model, int first,
                                        int count, OptionMaps maps = {}) {
    return decodeWith(*makeDecoder(clip, kind, model, std::move(maps)), clip, first, count);
}

ComponentFrame decodeOne(const SynthNtsc& clip, const ModelPtr* model, OptionMaps maps = {}) {
    return std::move(decodeBatch(clip, TSR_DEC_NNTRANSFORM3D, model, 1, 1, std::move(maps)).at(0));
}

void expectSameFrames(const ComponentFrame& a, const ComponentFrame& b) {
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
}

// Without a model, or when the model fails, the 3-D chroma is the 2-D chroma: "ntsc2d" exactly.
TEST(NnTransform3D, EveryFallbackDecodesLikeTheTwoDimensionalComb) {
    const SynthNtsc& clip = barsClip();
    const ComponentFrame comb2d = std::move(decodeBatch(clip, TSR_DEC_NTSC2D, nullptr, 1, 1).at(0));
    struct Case {
        const char* label;
        std::string model;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"no model", "", "nnTransform3D enabled but no NN session bound; falling back to 2D chroma"},
        {"inference fails", "identity", "nnTransform3D inference failed; falling back to 2D chroma: "},
        {"too few gains", "nn_gains_short",
         "nnTransform3D inference failed; falling back to 2D chroma: the model gave 256 gains, 1024 needed"},
        {"too few gains, many tiles per run", "nn_gains_short_batched",
         "nnTransform3D inference failed; falling back to 2D chroma: the model gave 256 gains, 1024 needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log(TSR_LOG_WARN);
        const ModelPtr model = c.model.empty() ? nullptr : loadModel(c.model);
        expectSameFrames(decodeOne(clip, c.model.empty() ? nullptr : &model), comb2d);
        if (!c.model.empty()) {
            EXPECT_FALSE(log.find(TSR_LOG_WARN, c.warning).empty());
        }
    }
}

// Gains equal to the input magnitudes scale the 3-D chroma with them: s = 2 halves it.
TEST(NnTransform3D, TheInputScaleDividesTheMagnitudes) {
    const SynthNtsc& clip = barsClip();
    const ModelPtr model = loadModel("nn_gains_channel0");
    OptionMaps halved;
    halved.reals["nn_input_magnitude_scale"] = 2.0;
    const ComponentFrame one = decodeOne(clip, &model);
    const ComponentFrame two = decodeOne(clip, &model, halved);
    const metadata::VideoParameters& p = clip.params();
    double largest = 0.0;
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row)
        for (int32_t x = p.activeVideoStart; x < p.activeVideoEnd; ++x) {
            largest = std::max(largest, std::fabs(one.uRow(row)[x]));
            ASSERT_NEAR(two.uRow(row)[x], one.uRow(row)[x] / 2.0, 1e-6 * (1.0 + std::fabs(one.uRow(row)[x])));
            ASSERT_NEAR(two.vRow(row)[x], one.vRow(row)[x] / 2.0, 1e-6 * (1.0 + std::fabs(one.vRow(row)[x])));
        }
    EXPECT_GT(largest, 100.0);  // the chroma is not trivially zero
}

// A frame's tiles come from the step before it and its own step, whichever batch it is in.
TEST(NnTransform3D, AFrameDecodesTheSameAloneAndInABatch) {
    const SynthNtsc& clip = barsClip();
    const ModelPtr model = loadModel("nn_gains_channel1");
    const std::vector<ComponentFrame> batch = decodeBatch(clip, TSR_DEC_NNTRANSFORM3D, &model, 0, 3);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        expectSameFrames(decodeBatch(clip, TSR_DEC_NNTRANSFORM3D, &model, frame, 1).at(0), batch[frame]);
    }
    // One decoder, one frame after another (the step a batch shares with the one before is kept),
    // and out of order.
    const std::unique_ptr<decoders::Decoder> decoder = makeDecoder(clip, TSR_DEC_NNTRANSFORM3D, &model);
    for (int frame : {0, 1, 2, 0, 2, 1, 2}) {
        SCOPED_TRACE(frame);
        expectSameFrames(decodeWith(*decoder, clip, frame, 1).at(0), batch[frame]);
    }
}

// A model whose input has a dynamic first dimension gains many tiles per run, any other one tile
// per run; with the same gains the frames are the same either way (gains that depend on each tile;
// 95 tile origins a row, so that neither the runs nor the groups of lanes come out even).
TEST(NnTransform3D, ManyTilesPerRunDecodeAsOneTilePerRun) {
    const SynthNtsc& clip = barsClip();
    const ModelPtr single = loadModel("nn_gains_channel1");
    const ModelPtr batched = loadModel("nn_gains_channel1_batched");
    const auto tilesPerRun = [](const ModelPtr& model) {
        auto& ort = dynamic_cast<nn::OrtEngine&>(engineOf(model));
        return decoders::nntransform3d::GainModel(model->engine, ort, 32).batchTiles();
    };
    EXPECT_EQ(tilesPerRun(single), 1);
    EXPECT_EQ(tilesPerRun(batched), 32);
    metadata::VideoParameters narrower = clip.params();
    narrower.activeVideoEnd -= 9;
    const auto decode = [&](const ModelPtr& model) {
        std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(TSR_DEC_NNTRANSFORM3D, {});
        EXPECT_TRUE(decoder->configure(narrower));
        EXPECT_TRUE(decoders::registry::applyNnModel(TSR_DEC_NNTRANSFORM3D, *decoder, model->engine));
        return decodeWith(*decoder, clip, 0, 2);
    };
    const std::vector<ComponentFrame> one = decode(single);
    const std::vector<ComponentFrame> many = decode(batched);
    ASSERT_EQ(many.size(), one.size());
    for (size_t frame = 0; frame < one.size(); ++frame) {
        SCOPED_TRACE(frame);
        expectSameFrames(many[frame], one[frame]);
    }
}

// A flat picture is all zero once each tile's mean is removed: no 3-D chroma whatever the gains
// (away from the window's edges, where the picture fades in and the tiles see the change; the
// generator's samples are flat to within their rounding, so the chroma is within one code of 0).
TEST(NnTransform3D, AFlatPictureHasNoChroma) {
    const SynthNtsc clip(synth::Pattern::Flat, 3);
    const ModelPtr model = loadModel("nn_gains_ones");
    const ComponentFrame frame = decodeOne(clip, &model);
    const metadata::VideoParameters& p = clip.params();
    const int32_t margin = 32;
    for (int32_t row = p.firstActiveFrameLine + margin; row <= p.lastActiveFrameLine - margin; ++row)
        for (int32_t x = p.activeVideoStart + margin; x < p.activeVideoEnd - margin; ++x) {
            ASSERT_NEAR(frame.uRow(row)[x], 0.0, 1.0) << row << " " << x;
            ASSERT_NEAR(frame.vRow(row)[x], 0.0, 1.0) << row << " " << x;
        }
}

// The lane-batched tile transform against a plain 4 x 16 x 16 complex DFT of each unpacked tile:
// the model's two channels (channel 1 reflected to [(2 - d) % 4][(16 - r) % 16][(8 - c) % 16]) and
// the real part of the inverse of the spectrum under uneven gains, for both row parities of the
// fields, every lane a different tile. The transform runs in single precision: values agree to
// 1e-5 of the largest.
TEST(NnTransform3D, TheTileTransformIsTheFullComplexTransform) {
    using namespace decoders::nntransform3d;
    const auto at = [](int d, int r, int c) { return (d * kRows + r) * kSamples + c; };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-900.0, 900.0), gain(0.0, 2.0);
    fftw_complex* full = fftw_alloc_complex(kBins);
    fftw_complex* spectrum = fftw_alloc_complex(kBins);
    const fftw_plan forward = fftw_plan_dft_3d(kDepth, kRows, kSamples, full, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_dft_3d(kDepth, kRows, kSamples, spectrum, full, FFTW_BACKWARD, FFTW_ESTIMATE);
    for (int parity : {0, 1}) {
        SCOPED_TRACE(parity);
        TileBatch batch(parity);
        const auto fullRow = [&](int d, int m) { return 2 * m + ((d + parity) & 1); };
        std::vector<std::vector<double>> tiles(kLanes, std::vector<double>(kPackedSize));
        std::vector<std::vector<float>> gains(kLanes, std::vector<float>(kBins));
        for (int lane = 0; lane < kLanes; ++lane) {
            for (int i = 0; i < kPackedSize; ++i)
                tiles[lane][i] = batch.tile(lane)[i] = static_cast<TileBatch::Real>(sample(random));
            for (float& g : gains[lane]) g = static_cast<float>(gain(random));
        }
        // Halved magnitudes first; the model's gains are then set for the inverse after a forward
        // at scale 1.
        std::vector<std::vector<float>> scaled(kLanes, std::vector<float>(2 * kBins));
        batch.forward(4.0);
        for (int lane = 0; lane < kLanes; ++lane) batch.modelInput(lane, scaled[lane].data());
        batch.forward(1.0);
        for (int lane = 0; lane < kLanes; ++lane) batch.setGains(lane, gains[lane].data());
        batch.inverse(0);
        for (int lane = 0; lane < kLanes; ++lane) {
            SCOPED_TRACE(lane);
            std::memset(full, 0, sizeof(fftw_complex) * kBins);
            for (int d = 0; d < kDepth; ++d)
                for (int m = 0; m < kPackedRows; ++m)
                    for (int c = 0; c < kSamples; ++c)
                        full[at(d, fullRow(d, m), c)][0] = tiles[lane][(d * kPackedRows + m) * kSamples + c];
            fftw_execute(forward);
            std::vector<float> input(2 * kBins);
            batch.modelInput(lane, input.data());
            const auto magnitude = [&](int d, int r, int c) {
                return std::hypot(spectrum[at(d, r, c)][0], spectrum[at(d, r, c)][1]);
            };
            double largest = 0.0;
            for (int i = 0; i < kBins; ++i) largest = std::max(largest, std::hypot(spectrum[i][0], spectrum[i][1]));
            const double tolerance = 1e-5 * largest;
            for (int d = 0; d < kDepth; ++d)
                for (int r = 0; r < kRows; ++r)
                    for (int c = 0; c < kSamples; ++c) {
                        const double own = magnitude(d, r, c);
                        const double reflected = magnitude((2 - d + 4) % 4, (16 - r) % 16, (8 - c + 16) % 16);
                        ASSERT_NEAR(input[at(d, r, c)], own, tolerance) << d << " " << r << " " << c;
                        ASSERT_NEAR(input[kBins + at(d, r, c)], reflected, tolerance);
                        ASSERT_NEAR(scaled[lane][at(d, r, c)], own / 4.0, tolerance / 4.0);
                    }
            for (int i = 0; i < kBins; ++i) {
                spectrum[i][0] *= gains[lane][i];
                spectrum[i][1] *= gains[lane][i];
            }
            fftw_execute(backward);
            double largestResult = 0.0;
            for (int i = 0; i < kBins; ++i) largestResult = std::max(largestResult, std::fabs(full[i][0]));
            for (int d = 0; d < kDepth; ++d)
                for (int m = 0; m < kPackedRows; ++m)
                    for (int c = 0; c < kSamples; ++c)
                        ASSERT_NEAR(batch.result(lane)[(d * kPackedRows + m) * kSamples + c],
                                    full[at(d, fullRow(d, m), c)][0], 1e-5 * largestResult)
                            << d << " " << m << " " << c;
        }
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(full);
    fftw_free(spectrum);
}

TEST(NnTransform3D, SineWindowsSpanEachTileAxis) {
    const auto& w = decoders::nntransform3d::getSineWindows();
    EXPECT_DOUBLE_EQ(w[0], std::sin(M_PI * 0.5 / 16));
    EXPECT_NEAR(w[15], w[0], 1e-15);
    EXPECT_DOUBLE_EQ(w[16 + 7], std::sin(M_PI * 7.5 / 16));
    EXPECT_DOUBLE_EQ(w[32], std::sin(M_PI * 0.5 / 4));
    EXPECT_NEAR(w[35], w[32], 1e-15);
}

}  // namespace
}  // namespace tsr::test
