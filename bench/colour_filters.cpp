// modernize_chromaticity and amplify_chroma in the real core, one and two core threads, against
// std.Expr doing the same chroma gain. Frames per second are the items per second (wall time); the
// CPU column is the whole process's CPU time, which holds up better on a loaded machine.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vs_host.h"

namespace {

using tsr::test::Args;
using tsr::test::Clip;
using tsr::test::Result;
using tsr::test::VsCore;

// Well above the widest request window, which is 2 * 2 = 4 frames for two threads, so for most of
// an iteration the window is full rather than filling or draining.
constexpr int kFramesPerIteration = 16;

// ssW and ssH are the base-two logarithms VapourSynth takes for chroma subsampling: 0, 0 is 4:4:4,
// and 1, 1 halves the chroma planes in both directions, which is 4:2:0.
struct ClipShape {
    const char* name;
    int sampleType, bits, ssW, ssH, width, height;
};

// The benchmarks' "clip" argument is an index into this table, and the yardstick picks the two
// float clips as 0 and 1, so a new shape belongs at the end.
const ClipShape kShapes[] = {
    {"PAL 4:4:4 float", stFloat, 32, 0, 0, 948, 576},
    {"1080 4:4:4 float", stFloat, 32, 0, 0, 1920, 1080},
    {"PAL 4:2:0 16-bit", stInteger, 16, 1, 1, 948, 576},
};

// Turns a failed std call into an exception, so the clip-building steps below can be chained
// without checks; measure() catches it and skips the run. A returned Result has a clip.
Result call(VsCore& host, const char* function, const Args& args) {
    Result result = host.invokeIn("com.vapoursynth.std", function, args);
    if (!result.clip) throw std::runtime_error(std::string(function) + ": " + result.error);
    return result;
}

// One pixel of a colour.
Clip pixel(VsCore& host, const std::vector<double>& colour) {
    Args blank;
    blank.set("width", 1).set("height", 1).set("length", 1);
    // A 1x1 picture cannot be subsampled, so the colours start as 4:4:4 float and gradient()
    // converts to the format under test.
    blank.set("format", int64_t{host.api()->queryVideoFormatID(cfYUV, stFloat, 32, 0, 0, host.core())});
    for (double c : colour) blank.set("color", c);
    return std::move(call(host, "BlankClip", blank).clip);
}

// Setting "clips" twice passes an array, and its order counts: a ends up on the left or on top.
Clip stacked(VsCore& host, const char* function, const Clip& a, const Clip& b) {
    Args args;
    args.set("clips", a.node()).set("clips", b.node());
    return std::move(call(host, function, args).clip);
}

// A long clip of one frame of smooth colour ramps, tagged as a PAL decode: the source costs nothing
// per frame.
Clip gradient(VsCore& host, const ClipShape& s) {
    const Clip top = stacked(host, "StackHorizontal", pixel(host, {0.1, -0.3, 0.3}), pixel(host, {0.9, 0.3, -0.2}));
    const Clip bottom = stacked(host, "StackHorizontal", pixel(host, {0.5, 0.2, 0.2}), pixel(host, {0.3, -0.2, -0.3}));
    const Clip square = stacked(host, "StackVertical", top, bottom);
    Args resize;
    // Bilinear enlargement of the 2x2 square turns the four corner colours into ramps, and the
    // same call converts to the shape's sample type and subsampling.
    resize.set("clip", square.node()).set("width", s.width).set("height", s.height);
    resize.set("format", int64_t{host.api()->queryVideoFormatID(cfYUV, s.sampleType, s.bits, s.ssW, s.ssH, host.core())});
    Result ramps = host.invokeIn("com.vapoursynth.resize", "Bilinear", resize);
    if (!ramps.clip) throw std::runtime_error("Bilinear: " + ramps.error);
    Args tag;
    // The tags go on after the resize, so they describe the finished frame and have no part in the
    // conversion.
    tag.set("clip", ramps.clip.node()).set("_Primaries", 5).set("_Transfer", 1).set("_Matrix", 5).set("_ColorRange", 1);
    const Result tagged = call(host, "SetFrameProps", tag);
    Args loop;
    // One frame looped a million times gives 1000000 / 16 = 62500 iterations before measure() runs
    // past the end.
    loop.set("clip", tagged.clip.node()).set("times", 1000000);
    return std::move(call(host, "Loop", loop).clip);
}

// Keeps `window` frame requests in flight until `count` frames from `first` have arrived.
class Requests {
public:
    explicit Requests(const VSAPI* api) : api_(api) {}

    // Blocks until the last frame has arrived and returns an error text, empty if there was none.
    // error_ is not cleared between calls, so an error also shows in later ones. The window must
    // be at least 1, or the first wait never ends.
    std::string run(VSNode* node, int first, int count, int window) {
        std::unique_lock lock(mutex_);
        for (int i = 0; i < count; ++i) {
            done_.wait(lock, [&] { return outstanding_ < window; });
            // Counted before the request goes out, so a callback that arrives at once cannot take
            // the count below zero. The mutex is released for the request itself because onFrame
            // locks it too.
            ++outstanding_;
            lock.unlock();
            api_->getFrameAsync(first + i, node, onFrame, this);
            lock.lock();
        }
        // Draining the window makes the iteration's time cover all its frames, and leaves no
        // callback holding a pointer to this object once run() has returned.
        done_.wait(lock, [&] { return outstanding_ == 0; });
        return error_;
    }

private:
    static void VS_CC onFrame(void* self, const VSFrame* frame, int, VSNode*, const char* error) {
        auto* requests = static_cast<Requests*>(self);
        requests->api_->freeFrame(frame);
        std::lock_guard lock(requests->mutex_);
        if (error) requests->error_ = error;
        --requests->outstanding_;
        // Notifying with the mutex still held keeps run() from returning, and its caller from
        // destroying the condition variable, while this call is using it.
        requests->done_.notify_all();
    }

    const VSAPI* api_;
    std::mutex mutex_;
    std::condition_variable done_;
    int outstanding_ = 0;
    std::string error_;
};

using MakeFilter = Result (*)(VsCore& host, const Clip& input, const ClipShape& shape);

void measure(benchmark::State& state, MakeFilter make) {
    const ClipShape& shape = kShapes[state.range(0)];
    const int threads = static_cast<int>(state.range(1));
    state.SetLabel(std::string(shape.name) + ", " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : ""));
    // Declared before the clips, so it is destroyed after them: the nodes go before the core they
    // belong to.
    VsCore host;
    host.api()->setThreadCount(threads, host.core());
    Clip input;
    try {
        input = gradient(host, shape);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Result filtered = make(host, input, shape);
    if (!filtered.clip) {
        state.SkipWithError(filtered.error.c_str());
        return;
    }
    // Requests move on through the clip and do not come back to an earlier frame, so cached output
    // would cost memory without serving anyone.
    host.api()->setCacheMode(filtered.clip.node(), cmForceDisable);
    Requests requests(host.api());
    int first = 0;
    for (auto _ : state) {
        // Two requests per thread keep one waiting for each that is being worked on, so a thread
        // that finishes need not wait for this one to ask again.
        const std::string error = requests.run(filtered.clip.node(), first, kFramesPerIteration, 2 * threads);
        if (!error.empty()) state.SkipWithError(error.c_str());
        // Carries on where the last iteration stopped: frames 0 to 15, then 16 to 31, and so on.
        first += kFramesPerIteration;
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}

Result modernize(VsCore& host, const Clip& input, const ClipShape&) {
    Args args;
    args.set("clip", input.node()).set("output_preset", "hdtv");
    return host.invoke("modernize_chromaticity", args);
}

Result amplify(VsCore& host, const Clip& input, const ClipShape&) {
    Args args;
    args.set("clip", input.node()).set("gain", 1.5);
    return host.invoke("amplify_chroma", args);
}

// The same gain written as an expression: the memory-speed yardstick.
Result exprGain(VsCore& host, const Clip& input, const ClipShape&) {
    Args args;
    const std::string gain = "x 1.5 *";
    // One expression per plane; the empty one leaves luma as it is. Float chroma is centred on
    // zero, so a plain multiplication is the gain: -0.2 becomes -0.3. Integer chroma is centred on
    // mid-scale and would need an offset as well.
    args.set("clips", input.node()).set("expr", std::vector<std::string>{"", gain, gain});
    return host.invokeIn("com.vapoursynth.std", "Expr", args);
}

void BM_ModernizeChromaticity(benchmark::State& state) { measure(state, modernize); }
void BM_AmplifyChroma(benchmark::State& state) { measure(state, amplify); }
void BM_ExprChromaGain(benchmark::State& state) { measure(state, exprGain); }

// Variadic because the preprocessor splits a list such as {0, 1, 2} at its commas; __VA_ARGS__
// puts it back together. Crossed with one and two threads, three clips make six runs.
#define COLOUR_BENCHMARK(name, ...)                                                                            \
    BENCHMARK(name)                                                                                            \
        ->ArgNames({"clip", "threads"})                                                                        \
        ->ArgsProduct({__VA_ARGS__, {1, 2}})                                                                   \
        ->UseRealTime()                                                                                        \
        ->MeasureProcessCPUTime()                                                                              \
        ->Unit(benchmark::kMillisecond)

COLOUR_BENCHMARK(BM_ModernizeChromaticity, {0, 1, 2});
COLOUR_BENCHMARK(BM_AmplifyChroma, {0, 1, 2});
// The yardstick on the float clips, where amplify_chroma scales directly.
COLOUR_BENCHMARK(BM_ExprChromaGain, {0, 1});

}  // namespace

BENCHMARK_MAIN();
