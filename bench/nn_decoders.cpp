// The neural decoders on one NTSC frame with their test models (one worker), and one model run of
// each at the shape the decoder feeds it: the decoder's own work is a frame's time less its runs
// (runs_per_frame x a run's time).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/decoder_handle.h"
#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "nn/inference_engine.h"
#include "output/component_frame.h"
#include "ntsc_scene.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::decoders::SourceField;

const tsr::metadata::VideoParameters& params() { return tsr::bench::ntscScene().metadata.getVideoParameters(); }

std::shared_ptr<tsr::nn::InferenceEngine> engineFor(const char* model) {
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.backend = TSR_NN_CPU;
    tsr_nn_model* handle = nullptr;
    const std::string path = (std::filesystem::path(TSR_TEST_MODELS_DIR) / model).string();
    if (tsr_nn_model_load_from_file(path.c_str(), &opts, &handle) != TSR_OK) throw std::runtime_error(tsr_last_error());
    auto engine = handle->engine;
    tsr_nn_model_free(handle);
    return engine;
}

struct NeuralKind {
    int32_t kind;
    const char* model;
    std::vector<int64_t> runShape;  // of the model input the decoder feeds
    int64_t runsPerFrame;
};

// Tile origins of the 3-D chroma step by 8 from 8 before the window; two steps per frame alone.
int64_t tilesPerStep() {
    const auto& p = params();
    const int64_t rows = (p.lastActiveFrameLine - (p.firstActiveFrameLine - 8)) / 8 + 1;
    const int64_t samples = (p.activeVideoEnd - 1 - (p.activeVideoStart - 8)) / 8 + 1;
    return rows * samples;
}

NeuralKind neuralKind(int64_t index) {
    const auto& p = params();
    switch (index) {
        case 0: return {TSR_DEC_MERVIK2_COLOR_CNN, "color_demod.onnx", {1, 3, p.fieldHeight, p.fieldWidth}, 2};
        case 1: return {TSR_DEC_MERVIK2_LUMA_SEP, "luma_notch.onnx", {1, 1, p.fieldHeight, p.fieldWidth}, 2};
        case 2: return {TSR_DEC_MERVIK2_LUMA_SEP_FRAME, "luma_notch.onnx", {1, 1, 2 * p.fieldHeight, p.fieldWidth}, 1};
        default: return {TSR_DEC_NNTRANSFORM3D, "nn_gains_channel1.onnx", {1, 2, 4, 16, 16}, 2 * tilesPerStep()};
    }
}

void BM_NeuralDecodeFrame(benchmark::State& state) {
    const NeuralKind k = neuralKind(state.range(0));
    auto decoder = tsr::decoders::registry::build(k.kind, {});
    decoder->configure(params());
    tsr::decoders::registry::applyNnModel(k.kind, *decoder, engineFor(k.model));
    tsr::bench::decodeSceneFrame(state, *decoder);
    state.SetLabel(std::string(tsr::decoders::registry::kindName(k.kind)) + " with " + k.model);
    state.counters["runs_per_frame"] = static_cast<double>(k.runsPerFrame);
}

// "nntransform3d" decoding frame 2 right after frame 1 with the same decoder, as the decode path
// asks for frames one after another: the step the two batches share runs once.
void BM_NnTransform3DNextFrame(benchmark::State& state) {
    const NeuralKind k = neuralKind(3);
    auto decoder = tsr::decoders::registry::build(k.kind, {});
    decoder->configure(params());
    tsr::decoders::registry::applyNnModel(k.kind, *decoder, engineFor(k.model));
    const std::vector<SourceField> fields = tsr::bench::ntscSceneFields(2, 2);  // frames 0 to 4
    std::vector<tsr::output::ComponentFrame> frames;
    for (auto _ : state) {
        state.PauseTiming();
        decoder->decodeFrames(fields, 2, 4, frames);
        state.ResumeTiming();
        decoder->decodeFrames(fields, 4, 6, frames);
        benchmark::DoNotOptimize(frames.front().u.data());
    }
    state.SetLabel(std::string("nntransform3d with ") + k.model + ", after the frame before");
    state.counters["runs_per_frame"] = static_cast<double>(tilesPerStep());
}

void BM_ModelRun(benchmark::State& state) {
    const NeuralKind k = neuralKind(state.range(0));
    auto engine = engineFor(k.model);
    int64_t count = 1;
    for (int64_t d : k.runShape) count *= d;
    const std::vector<float> input(static_cast<size_t>(count), 0.25f);
    const std::string name = k.kind == TSR_DEC_NNTRANSFORM3D ? "input" : "";
    for (auto _ : state) benchmark::DoNotOptimize(engine->run({{input.data(), k.runShape, name}}, {}));
    state.SetLabel(std::string(k.model) + " as " + std::string(tsr::decoders::registry::kindName(k.kind)) + " runs it");
    state.counters["runs_per_frame"] = static_cast<double>(k.runsPerFrame);
}

BENCHMARK(BM_NeuralDecodeFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NnTransform3DNextFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRun)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
