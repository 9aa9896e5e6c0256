// decode_4fsc_video with the mono decoder through the VapourSynth core, against the library's own
// synchronous tsr_decode_frame loop on the same capture: what the plugin adds per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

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

// The decoder the plugin configures for its default PAL window (standard samples 0..947, lines 23..623).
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
        for (auto _ : state) {
            tsr_frame* frame = nullptr;
            if (tsr_decode_frame(decoder, n, &frame) != TSR_OK) state.SkipWithError(tsr_last_error());
            benchmark::DoNotOptimize(frame);
            tsr_frame_free(frame);
            n = (n + 1) % kFrames;
        }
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
BENCHMARK(BM_LibraryDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PluginDecode)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
