// Mono decodes of synthetic PAL and NTSC captures through tsr_decode_frames_async with one and two
// decoder instances: frames per second, and for two workers the speed-up over one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "interleaved_runs.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"

namespace {

constexpr int kCaptureFrames = 8;
// One call decodes a long list, as a whole-capture decode does; a short one would mostly measure
// the workers starting and the last frame of one worker running alone.
constexpr int kDecodesPerIteration = 256;

// A synthetic capture written once per standard and removed at exit.
class Capture {
public:
    explicit Capture(tsr::synth::Standard standard) {
        dir_ = std::filesystem::temp_directory_path() / ("tessaro-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        tsr::synth::Options options;
        options.standard = standard;
        options.pattern = tsr::synth::Pattern::Bars;
        options.frames = kCaptureFrames;
        const std::string base = (dir_ / "capture").string();
        if (!tsr::synth::writeCapture(tsr::synth::generate(options), base, tsr::synth::SidecarFormat::Json, ""))
            throw std::runtime_error(tsr_last_error());
        path_ = base + ".tbc";
    }
    ~Capture() { std::filesystem::remove_all(dir_); }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

const Capture& captureOf(tsr::synth::Standard standard) {
    static std::map<tsr::synth::Standard, Capture> captures;
    auto it = captures.find(standard);
    if (it == captures.end()) it = captures.try_emplace(standard, standard).first;
    return it->second;
}

void countFrame(void* user, tsr_status status, int64_t, tsr_frame* frame) {
    if (status == TSR_OK) static_cast<std::atomic<int>*>(user)->fetch_add(1);
    tsr_frame_free(frame);
}

void BM_DecodeAsync(benchmark::State& state) {
    const auto standard = static_cast<tsr::synth::Standard>(state.range(0));
    const auto workers = static_cast<int32_t>(state.range(1));
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    if (tsr_video_open_composite(captureOf(standard).path().c_str(), nullptr, nullptr, &video) != TSR_OK ||
        tsr_decoder_create(video, TSR_DEC_MONO, &decoder) != TSR_OK ||
        tsr_decoder_set_option_str(decoder, "output_format", "grays") != TSR_OK ||
        tsr_decoder_set_option_i32(decoder, "thread_count", workers) != TSR_OK || tsr_decoder_commit(decoder) != TSR_OK) {
        state.SkipWithError(tsr_last_error());
        tsr_decoder_free(decoder);
        tsr_video_free(video);
        return;
    }
    std::vector<int64_t> indices(kDecodesPerIteration);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int64_t>(i % kCaptureFrames);

    std::atomic<int> decoded{0};
    for (auto _ : state)
        tsr_decode_frames_async(decoder, indices.data(), indices.size(), countFrame, &decoded, nullptr);
    if (decoded.load() != static_cast<int>(state.iterations()) * kDecodesPerIteration)
        state.SkipWithError("a decode failed");

    tsr_decoder_free(decoder);
    tsr_video_free(video);
}

BENCHMARK(BM_DecodeAsync)
    ->Apply(tsr::bench::withFastest)
    ->ArgNames({"standard", "workers"})
    ->Args({static_cast<int>(tsr::synth::Standard::Pal), 1})
    ->Args({static_cast<int>(tsr::synth::Standard::Pal), 2})
    ->Args({static_cast<int>(tsr::synth::Standard::Ntsc), 1})
    ->Args({static_cast<int>(tsr::synth::Standard::Ntsc), 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// After the runs, prints for each capture the frames per second of one and two workers and the
// speed-up, from the median repetitions and from the fastest ones.
class SpeedupReporter : public tsr::bench::AggregateReporter {
public:
    void Finalize() override {
        for (const char* statistic : {"median", "fastest"}) {
            std::map<std::string, std::map<int, double>> rates;  // by capture, then by workers
            for (const auto& [name, run] : aggregate(statistic)) {
                const size_t at = name.find("/workers:");
                if (at == std::string::npos || run.GetAdjustedRealTime() <= 0.0) continue;
                size_t digits = 0;
                const int workers = std::stoi(name.substr(at + 9), &digits);
                const double seconds = run.GetAdjustedRealTime() / 1000.0;  // the unit is milliseconds
                rates[name.substr(0, name.find('/'))  + name.substr(name.find('/'), at - name.find('/'))]
                     [workers] = kDecodesPerIteration / seconds;
            }
            for (const auto& [capture, byWorkers] : rates) {
                const auto one = byWorkers.find(1);
                const auto two = byWorkers.find(2);
                if (one == byWorkers.end() || two == byWorkers.end()) continue;
                GetOutputStream() << capture << " " << statistic << ": " << one->second << " -> " << two->second
                                  << " frames/s with 2 workers, speed-up " << two->second / one->second << "\n";
            }
        }
        ConsoleReporter::Finalize();
    }
};

}  // namespace

int main(int argc, char** argv) {
    SpeedupReporter reporter;
    return tsr::bench::runInterleaved(argc, argv, reporter);
}
