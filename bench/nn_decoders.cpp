// The neural decoders on one NTSC frame with their test models, with one and two workers (each its
// own decoder, the model shared as a decoder handle shares it), and "ntsc3d" in the same program
// for comparison. The machine is shared, so the figures are CPU time per frame of the worker's
// thread (the runtime runs each model on the calling thread): "cpu_ms" the whole decode,
// "model_ms" the runtime's share and "own_ms" the rest, the decoder's own work. The runtime's share
// is measured right after each frame by running the model as often as the decoder did, on an input
// of the same shape. At the end the decoder's own work is printed against "ntsc3d" (medians of
// interleaved repetitions).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoders/nntransform3d_fft_cpu.h"
#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "interleaved_runs.h"
#include "nn/inference_engine.h"
#include "ntsc_scene.h"
#include "output/component_frame.h"
#include "pipeline/decoder_handle.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

using tsr::decoders::SourceField;

const tsr::metadata::VideoParameters& params() { return tsr::bench::ntscScene().metadata.getVideoParameters(); }

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One engine per model, shared by every worker.
std::shared_ptr<tsr::nn::InferenceEngine> sharedEngine(const std::string& model) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<tsr::nn::InferenceEngine>> engines;
    std::lock_guard lock(mutex);
    auto& engine = engines[model];
    if (engine) return engine;
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.backend = TSR_NN_CPU;
    tsr_nn_model* handle = nullptr;
    const std::string path = (std::filesystem::path(TSR_TEST_MODELS_DIR) / model).string();
    if (tsr_nn_model_load_from_file(path.c_str(), &opts, &handle) != TSR_OK) throw std::runtime_error(tsr_last_error());
    engine = handle->engine;
    tsr_nn_model_free(handle);
    return engine;
}

// Tile origins of the 3-D chroma step by 8 from 8 before the window: one model run per tile, or
// per group of tiles for a model that takes batches.
int64_t tilesPerStep() {
    const auto& p = params();
    const int64_t rows = (p.lastActiveFrameLine - (p.firstActiveFrameLine - 8)) / 8 + 1;
    const int64_t samples = (p.activeVideoEnd - 1 - (p.activeVideoStart - 8)) / 8 + 1;
    return rows * samples;
}

struct Case {
    int32_t kind;
    const char* model;              // empty: no model
    std::vector<int64_t> runShape;  // of the model input the decoder feeds
    const char* inputName;
    int64_t runsPerFrame;
    bool afterPrevious;  // the frame before was decoded just before by the same decoder
    const char* label;
};

constexpr int64_t kTilesPerRun = tsr::decoders::nntransform3d::kBatchGroups * tsr::decoders::nntransform3d::kLanes;

enum CaseIndex { kNtsc3d, kColorCnn, kLumaSep, kLumaSepFrame, kNnAlone, kNnNext, kNnBatched, kCaseCount };

Case caseOf(int64_t index) {
    const auto& p = params();
    const std::vector<int64_t> tile{1, 2, 4, 16, 16};
    switch (index) {
        case kNtsc3d: return {TSR_DEC_NTSC3D, "", {}, "", 0, false, "ntsc3d"};
        case kColorCnn:
            return {TSR_DEC_MERVIK2_COLOR_CNN, "color_demod.onnx", {1, 3, p.fieldHeight, p.fieldWidth}, "", 2, false,
                    "mervik2_color_cnn"};
        case kLumaSep:
            return {TSR_DEC_MERVIK2_LUMA_SEP, "luma_notch.onnx", {1, 1, p.fieldHeight, p.fieldWidth}, "", 2, false,
                    "mervik2_luma_sep"};
        case kLumaSepFrame:
            return {TSR_DEC_MERVIK2_LUMA_SEP_FRAME, "luma_notch.onnx", {1, 1, 2 * p.fieldHeight, p.fieldWidth}, "", 1,
                    false, "mervik2_luma_sep_frame"};
        // Alone, a frame needs the step it shares with the frame before as well as its own.
        case kNnAlone:
            return {TSR_DEC_NNTRANSFORM3D, "nn_gains_channel1.onnx", tile, "input", 2 * tilesPerStep(), false,
                    "nntransform3d alone"};
        case kNnNext:
            return {TSR_DEC_NNTRANSFORM3D, "nn_gains_channel1.onnx", tile, "input", tilesPerStep(), true,
                    "nntransform3d after its previous frame"};
        default:
            return {TSR_DEC_NNTRANSFORM3D, "nn_gains_channel1_batched.onnx", {kTilesPerRun, 2, 4, 16, 16}, "input",
                    (tilesPerStep() + kTilesPerRun - 1) / kTilesPerRun, true,
                    "nntransform3d after its previous frame, many tiles per run"};
    }
}

void BM_DecodeFrame(benchmark::State& state) {
    const Case c = caseOf(state.range(0));
    auto decoder = tsr::decoders::registry::build(c.kind, {});
    std::shared_ptr<tsr::nn::InferenceEngine> engine;
    if (!decoder || !decoder->configure(params())) {
        state.SkipWithError("decoder not built");
        return;
    }
    if (*c.model) {
        engine = sharedEngine(c.model);
        tsr::decoders::registry::applyNnModel(c.kind, *decoder, engine);
    }
    int64_t count = 1;
    for (int64_t d : c.runShape) count *= d;
    const std::vector<float> input(c.runShape.empty() ? 0 : static_cast<size_t>(count), 0.25f);
    const std::vector<tsr::nn::TensorSpec> inputs{{input.data(), c.runShape, c.inputName}};

    // Frame 2 of the scene; after frame 1 when asked.
    const int32_t behind = decoder->getLookBehind() + (c.afterPrevious ? 1 : 0);
    const std::vector<SourceField> fields = tsr::bench::ntscSceneFields(behind, decoder->getLookAhead());
    const int32_t start = 2 * behind;
    std::vector<tsr::output::ComponentFrame> frames;
    double decodeSeconds = 0.0, modelSeconds = 0.0;
    for (auto _ : state) {
        if (c.afterPrevious) {
            state.PauseTiming();
            decoder->decodeFrames(fields, start - 2, start, frames);
            state.ResumeTiming();
        }
        const double begin = threadCpuSeconds();
        decoder->decodeFrames(fields, start, start + 2, frames);
        benchmark::DoNotOptimize(frames.front().u.data());
        const double decoded = threadCpuSeconds();
        if (engine) {
            state.PauseTiming();
            const double runsBegin = threadCpuSeconds();
            for (int64_t run = 0; run < c.runsPerFrame; ++run) benchmark::DoNotOptimize(engine->run(inputs, {}));
            modelSeconds += threadCpuSeconds() - runsBegin;
            state.ResumeTiming();
        }
        decodeSeconds += decoded - begin;
    }
    const double perFrame = 1e3 / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(decodeSeconds * perFrame, benchmark::Counter::kAvgThreads);
    state.counters["model_ms"] = benchmark::Counter(modelSeconds * perFrame, benchmark::Counter::kAvgThreads);
    state.counters["own_ms"] =
        benchmark::Counter((decodeSeconds - modelSeconds) * perFrame, benchmark::Counter::kAvgThreads);
    state.counters["runs_per_frame"] =
        benchmark::Counter(static_cast<double>(c.runsPerFrame), benchmark::Counter::kAvgThreads);
    state.SetLabel(std::string(c.label) + (*c.model ? std::string(" with ") + c.model : std::string()));
}
BENCHMARK(BM_DecodeFrame)
    ->DenseRange(0, kCaseCount - 1)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(tsr::bench::withFastest);

// The decoder's own work of "nntransform3d" against "ntsc3d", by worker count.
class RatioReporter : public tsr::bench::AggregateReporter {
public:
    void Finalize() override {
        AggregateReporter::Finalize();
        const auto& medians = aggregate("median");
        for (int threads : {1, 2}) {
            const auto own = [&](int index) {
                const auto found = medians.find("BM_DecodeFrame/" + std::to_string(index) +
                                                "/real_time/threads:" + std::to_string(threads) + "_median");
                return found == medians.end() ? -1.0 : found->second.counters.at("own_ms").value;
            };
            const double reference = own(kNtsc3d);
            if (reference <= 0.0) continue;
            std::printf("%d worker(s): ntsc3d %.2f ms CPU per frame; nntransform3d's own work %.2f ms after its "
                        "previous frame (%.2fx), %.2f ms alone (%.2fx), %.2f ms with many tiles per run (%.2fx)\n",
                        threads, reference, own(kNnNext), own(kNnNext) / reference, own(kNnAlone),
                        own(kNnAlone) / reference, own(kNnBatched), own(kNnBatched) / reference);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return tsr::bench::runInterleaved(argc, argv, reporter);
}
