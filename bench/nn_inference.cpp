// The inference engine's cost: one identity run on a PAL-field-sized tensor (what the engine adds
// to the runtime, as the input is wrapped and not copied), and making a session.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/decoder_handle.h"
#include "nn/inference_engine.h"
#include "tessaro/tessaro.h"

namespace {

const std::string kIdentity = (std::filesystem::path(TSR_TEST_MODELS_DIR) / "identity.onnx").string();

tsr_nn_model* loadCpu(const std::string& path) {
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.backend = TSR_NN_CPU;
    tsr_nn_model* model = nullptr;
    if (tsr_nn_model_load_from_file(path.c_str(), &opts, &model) != TSR_OK) throw std::runtime_error(tsr_last_error());
    return model;
}

// One PAL field of 4fsc samples: 313 rows of 1135.
void identityRunPalField(benchmark::State& state) {
    tsr_nn_model* model = loadCpu(kIdentity);
    const std::vector<int64_t> shape = {1, 1, 313, 1135};
    std::vector<float> field(313 * 1135);
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(i % 1135) / 1135.0f;
    for (auto _ : state) {
        auto result = model->engine->run({{field.data(), shape, ""}}, {});
        benchmark::DoNotOptimize(result->data(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * field.size() * sizeof(float)));
    tsr_nn_model_free(model);
}

void sessionCreation(benchmark::State& state) {
    tsr_nn_model_free(loadCpu(kIdentity));  // the runtime's one-time start-up is not measured
    for (auto _ : state) tsr_nn_model_free(loadCpu(kIdentity));
}

BENCHMARK(identityRunPalField)->Unit(benchmark::kMicrosecond);
BENCHMARK(sessionCreation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
