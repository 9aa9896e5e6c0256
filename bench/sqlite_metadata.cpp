/*
 * Times how fast a large SQLite metadata sidecar loads into memory, reported as fields per second.
 * A Sidecar object fills a model with generated fields, writes it to a temporary directory with a
 * random name and prints how long the write took. The benchmark keeps that object in a
 * function-local static, so the file is built on first use, ahead of the timed loop. Each
 * iteration then reads it into a fresh model, and the directory is deleted when the static is
 * destroyed at exit.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "metadata/core.h"

namespace {

using namespace tsr::metadata;

constexpr int FIELDS = 430000;

// A long PAL capture (about 2.4 hours): VITS and VBI on every field, one to four dropouts on
// most fields, written once with the library's own writer.
class Sidecar {
public:
    Sidecar() {
        dir_ = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "capture.tbc.db").string();

        LdDecodeMetaData model;
        VideoParameters video;
        video.system = VideoSystem::PAL;
        video.fieldWidth = 1135;
        video.fieldHeight = 313;
        video.sampleRate = 17734475.0;
        video.white16bIre = 54016;
        video.black16bIre = 16384;
        video.blanking16bIre = 16384;
        model.setVideoParameters(video);
        model.setPcmAudioParameters({44100.0, true, true, 16, true});
        std::mt19937 random(1);
        for (int i = 0; i < FIELDS; ++i) {
            Field field;
            field.isFirstField = i % 2 == 0;
            field.syncConf = 100;
            field.medianBurstIRE = 17.5;
            field.fieldPhaseID = i % 8 + 1;
            field.audioSamples = 882;
            field.diskLoc = i * 0.5;
            // Widened before multiplying: from field 3023 on the product (2147871730) no longer
            // fits in 32 bits.
            field.fileLoc = int64_t{i} * 710510;
            field.decodeFaults = 0;
            field.vitsMetrics = {true, 34.5, 35.2};
            field.vbi = {true, {9152512, 15729156 + i, 15729156 + i}};
            const int runs = static_cast<int>(random() % 5);
            for (int r = 0; r < runs; ++r) {
                // A run starts at 0 to 999 and is 20 long, so it ends at 1019 at most, inside the
                // 1135-sample line; lines count from 1 to 313.
                const auto start = static_cast<int32_t>(random() % 1000);
                field.dropOuts.append(start, start + 20, static_cast<int32_t>(random() % 313) + 1);
            }
            model.appendField(field);
        }
        const auto begin = std::chrono::steady_clock::now();
        if (!model.write(path_)) std::fprintf(stderr, "could not write %s\n", path_.c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        std::fprintf(stderr, "wrote %d fields (%.0f MB) in %.2f s\n", FIELDS,
                     static_cast<double>(std::filesystem::file_size(path_)) / 1e6, took.count());
    }
    ~Sidecar() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

void loadSqliteSidecar(benchmark::State& state) {
    static const Sidecar sidecar;
    for (auto _ : state) {
        LdDecodeMetaData model;
        // The field count is checked too, so a partial load does not pass as a fast one.
        if (!model.read(sidecar.path()) || model.getNumberOfFields() != FIELDS) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(model);
    }
    state.SetItemsProcessed(state.iterations() * FIELDS);
}

}  // namespace

BENCHMARK(loadSqliteSidecar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
