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
constexpr int kDecodesPerIteration = 32;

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

    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(kDecodesPerIteration), benchmark::Counter::kIsIterationInvariantRate);
    tsr_decoder_free(decoder);
    tsr_video_free(video);
}

BENCHMARK(BM_DecodeAsync)
    ->ArgNames({"standard", "workers"})
    ->Args({static_cast<int>(tsr::synth::Standard::Pal), 1})
    ->Args({static_cast<int>(tsr::synth::Standard::Pal), 2})
    ->Args({static_cast<int>(tsr::synth::Standard::Ntsc), 1})
    ->Args({static_cast<int>(tsr::synth::Standard::Ntsc), 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// After the runs, prints each capture's median rates and the speed-up of its two-worker median over
// its one-worker median.
class SpeedupReporter : public tsr::bench::MedianReporter {
public:
    void Finalize() override {
        std::map<std::string, std::map<int, double>> rates;  // by capture, then by workers
        for (const auto& [name, run] : medians()) {
            const size_t at = name.find("/workers:");
            const auto rate = run.counters.find("frames_per_second");
            if (at == std::string::npos || rate == run.counters.end()) continue;
            size_t digits = 0;
            const int workers = std::stoi(name.substr(at + 9), &digits);
            rates[name.substr(0, at) + name.substr(at + 9 + digits)][workers] = rate->second.value;
        }
        for (const auto& [capture, byWorkers] : rates) {
            const auto one = byWorkers.find(1);
            if (one == byWorkers.end() || one->second <= 0.0) continue;
            for (const auto& [workers, rate] : byWorkers)
                if (workers > 1)
                    GetOutputStream() << capture << ": " << one->second << " -> " << rate << " frames/s with "
                                      << workers << " workers, speed-up " << rate / one->second << "\n";
        }
        ConsoleReporter::Finalize();
    }
};

}  // namespace

int main(int argc, char** argv) {
    SpeedupReporter reporter;
    return tsr::bench::runInterleaved(argc, argv, reporter);
}
