// Mono decoding of a 50-frame PAL capture to /dev/null: tessaro-decode against the library's own
// asynchronous decode of the same frames with the same threads. Every run opens the capture and
// commits the decoder. BM_LibraryProcess runs the library decode in a fresh process, as the tool
// runs, so that the two differ only by what the tool adds; BM_LibraryAsync repeats it in this
// warm process. Items per second are frames per second; "cpu_ms_per_frame" counts the processor
// time of every thread, which stays comparable on a loaded machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "synth/synth.h"
#include "tessaro/tessaro.h"

extern char** environ;

namespace {

constexpr int kFrames = 50;
constexpr int kThreads = 2;

// The capture, written once and removed when the program ends.
class Capture {
public:
    Capture() {
        char pattern[] = "/tmp/tessaro-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        tsr::synth::Options options;
        options.frames = kFrames;
        options.pattern = tsr::synth::Pattern::Moving;
        tsr::synth::writeCapture(tsr::synth::generate(options), dir_ + "/cap", tsr::synth::SidecarFormat::Json, "");
    }
    ~Capture() { std::filesystem::remove_all(dir_); }
    std::string path() const { return dir_ + "/cap.tbc"; }

private:
    std::string dir_;
};

const Capture& capture() {
    static const Capture instance;
    return instance;
}

double seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void report(benchmark::State& state, double cpuSeconds) {
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations() * kFrames);
}

void freeFrame(void*, tsr_status status, int64_t, tsr_frame* frame) {
    if (status != TSR_OK) std::abort();
    tsr_frame_free(frame);
}

bool decodeOnce(const char* path) {
    std::vector<int64_t> indices(kFrames);
    std::iota(indices.begin(), indices.end(), 0);
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    const bool ok = tsr_video_open_composite(path, nullptr, nullptr, &video) == TSR_OK &&
                    tsr_decoder_create(video, TSR_DEC_MONO, &decoder) == TSR_OK &&
                    tsr_decoder_set_option_i32(decoder, "thread_count", kThreads) == TSR_OK &&
                    tsr_decoder_commit(decoder) == TSR_OK &&
                    tsr_decode_frames_async(decoder, indices.data(), indices.size(), freeFrame, nullptr, nullptr) ==
                        TSR_OK;
    tsr_decoder_free(decoder);
    tsr_video_free(video);
    return ok;
}

void BM_LibraryAsync(benchmark::State& state) {
    const std::string path = capture().path();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        if (!decodeOnce(path.c_str())) {
            state.SkipWithError(tsr_last_error());
            break;
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    report(state, seconds(after) - seconds(before));
}

// Runs the command once per iteration, charging the processor time of its process.
void runProcess(benchmark::State& state, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        rusage usage{};
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
        cpuSeconds += seconds(usage);
    }
    report(state, cpuSeconds);
}

constexpr const char* kDecodeOnce = "--decode-once";
void BM_LibraryProcess(benchmark::State& state) {
    runProcess(state, {"/proc/self/exe", kDecodeOnce, capture().path()});
}

void BM_Tool(benchmark::State& state) {
    runProcess(state, {TSR_DECODE_TOOL, "--decoder", "mono", "--threads", std::to_string(kThreads), "--quiet",
                       capture().path(), "/dev/null"});
}

BENCHMARK(BM_LibraryAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_LibraryProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Tool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kDecodeOnce) return decodeOnce(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
