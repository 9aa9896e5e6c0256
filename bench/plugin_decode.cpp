// decode_4fsc_video with the mono decoder through the VapourSynth core, against the library's own
// synchronous tsr_decode_frame loop on the same capture: what the plugin adds per frame.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "interleaved_runs.h"
#include "synth/synth.h"
#include "tessaro/tessaro.h"
#include "vs_host.h"

namespace {

constexpr int kFrames = 12;

// Output formats by the first benchmark argument: the grey plane of a mono decode, or all three
// planes. The plugin's second argument is the core's thread count (0: one per processor).
constexpr const char* kLibraryFormats[] = {"grays", "yuv444ps"};
constexpr const char* kColourFamilies[] = {"gray", "yuv"};

// A synthetic PAL capture of colour bars, made once per process and removed at exit.
class Capture {
public:
    Capture() {
        base_ = std::filesystem::temp_directory_path() /
                ("tessaro-bench-plugin-" + std::to_string(std::random_device{}()));
        tsr::synth::Options options;
        options.standard = tsr::synth::Standard::Pal;
        options.frames = kFrames;
        tsr::synth::writeCapture(tsr::synth::generate(options), base_.string(), tsr::synth::SidecarFormat::Json, "");
    }
    ~Capture() {
        std::filesystem::remove(path());
        std::filesystem::remove(path() + ".json");
    }
    std::string path() const { return base_.string() + ".tbc"; }

private:
    std::filesystem::path base_;
};

const Capture& capture() {
    static const Capture instance;
    return instance;
}

// Runs each job on one of two threads in turn and waits for it, as the core hands requests to its
// pool: the library's side of the comparison when the core's threads are not pinned.
class TakingTurns {
public:
    TakingTurns() : threads_{std::thread([this] { serve(0); }), std::thread([this] { serve(1); })} {}
    ~TakingTurns() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    TakingTurns(const TakingTurns&) = delete;
    TakingTurns& operator=(const TakingTurns&) = delete;

    void run(const std::function<void()>& job) {
        std::unique_lock lock(mutex_);
        job_ = &job;
        wake_.notify_all();
        wake_.wait(lock, [&] { return job_ == nullptr; });
        next_ ^= 1;
    }

private:
    void serve(int me) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (job_ && next_ == me); });
            if (stop_) return;
            (*job_)();
            job_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* job_ = nullptr;
    int next_ = 0;
    bool stop_ = false;
    std::thread threads_[2];
};

// The decoder the plugin configures for its default PAL window (standard samples 0..947, lines 23..623),
// decoding on the calling thread (handoff 0) or on two threads in turn (handoff 1).
void BM_LibraryDecode(benchmark::State& state) {
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    if (tsr_video_open_composite(capture().path().c_str(), nullptr, nullptr, &video) != TSR_OK ||
        tsr_decoder_create(video, TSR_DEC_MONO, &decoder) != TSR_OK) {
        state.SkipWithError(tsr_last_error());
        return;
    }
    int32_t first = 0, last = 0, top = 0, bottom = 0;
    tsr_video_standard_sample_to_row_sample(video, 0, &first);
    tsr_video_standard_sample_to_row_sample(video, 947, &last);
    tsr_video_signal_line_to_frame_line(video, 23, &top);
    tsr_video_signal_line_to_frame_line(video, 623, &bottom);
    tsr_decoder_set_option_i32(decoder, "first_active_sample", first);
    tsr_decoder_set_option_i32(decoder, "last_active_sample", last);
    tsr_decoder_set_option_i32(decoder, "first_active_frame_line", top);
    tsr_decoder_set_option_i32(decoder, "last_active_frame_line", bottom);
    tsr_decoder_set_option_i32(decoder, "thread_count", 0);
    tsr_decoder_set_option_str(decoder, "output_format", kLibraryFormats[state.range(0)]);
    if (tsr_decoder_commit(decoder) != TSR_OK) {
        state.SkipWithError(tsr_last_error());
    } else {
        int n = 0;
        const std::function<void()> decode = [&] {
            tsr_frame* frame = nullptr;
            if (tsr_decode_frame(decoder, n, &frame) != TSR_OK) state.SkipWithError(tsr_last_error());
            benchmark::DoNotOptimize(frame);
            tsr_frame_free(frame);
            n = (n + 1) % kFrames;
        };
        std::optional<TakingTurns> turns;
        if (state.range(1) != 0) turns.emplace();
        for (auto _ : state) turns ? turns->run(decode) : decode();
        state.SetItemsProcessed(state.iterations());
    }
    tsr_decoder_free(decoder);
    tsr_video_free(video);
}

void BM_PluginDecode(benchmark::State& state) {
    tsr::test::VsCore host;
    tsr::test::Args args;
    args.set("composite_or_luma_source", capture().path())
        .set("decoder", "mono")
        .set("color_family", kColourFamilies[state.range(0)]);
    const tsr::test::Result result = host.invoke("decode_4fsc_video", args);
    if (!result.clip) {
        state.SkipWithError(result.error.c_str());
        return;
    }
    // Every request decodes: no frame comes from the core's cache.
    host.api()->setCacheMode(result.clip.node(), cmForceDisable);
    host.api()->setThreadCount(static_cast<int>(state.range(1)), host.core());
    int n = 0;
    for (auto _ : state) {
        const tsr::test::Frame frame = result.clip.frame(n);
        if (!frame.ok()) state.SkipWithError(frame.error().c_str());
        benchmark::DoNotOptimize(frame.get());
        n = (n + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}

// The core decodes on its own worker threads: compare the CPU time of the whole process, which
// also holds up better than wall time on a loaded machine.
BENCHMARK(BM_LibraryDecode)
    ->ArgNames({"format", "handoff"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PluginDecode)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// After the runs, prints each plugin median's CPU time per frame against the library's medians for
// the same output format, decoding on the calling thread and on two threads in turn.
class OverheadReporter : public tsr::bench::AggregateReporter {
public:
    void Finalize() override {
        for (const auto& [name, run] : aggregate("median")) {
            if (name.rfind("BM_PluginDecode/", 0) != 0) continue;
            const int format = std::stoi(name.substr(name.find("format:") + 7));
            const size_t threads = name.find("threads:") + 8;
            const double plugin = run.GetAdjustedCPUTime();
            GetOutputStream() << kColourFamilies[format] << ", core threads "
                              << name.substr(threads, name.find('/', threads) - threads) << ": plugin " << plugin
                              << " ms per frame; overhead against the library on one thread "
                              << overhead(plugin, format, 0) << " %, on two threads in turn "
                              << overhead(plugin, format, 1) << " %\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    double overhead(double plugin, int format, int handoff) const {
        const std::map<std::string, Run>& medians = aggregate("median");
        const auto library = medians.find("BM_LibraryDecode/format:" + std::to_string(format) +
                                            "/handoff:" + std::to_string(handoff) + "/process_time_median");
        if (library == medians.end() || library->second.GetAdjustedCPUTime() <= 0.0) return 0.0;
        return 100.0 * (plugin / library->second.GetAdjustedCPUTime() - 1.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Both paths on one processor: the core hands each request to whichever of its threads is free,
    // and on a two-processor machine that thread is usually on the other processor from the last
    // decode, so every frame starts with the decoder's buffers in the other processor's cache.
    // That cost belongs to where the scheduler puts threads, not to the plugin (the library pays it
    // too when two threads take turns); pinning removes it from both sides. --unpinned shows it.
    bool pinned = true;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--unpinned") {
            pinned = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof(one), &one);
    }
    OverheadReporter reporter;
    return tsr::bench::runInterleaved(argc, argv, reporter);
}
