// Converts one PAL component frame per iteration; items per second are frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "metadata/core.h"
#include "pal_fixture.h"
#include "output/component_frame.h"
#include "output/output_writer.h"

namespace {

using tsr::output::OutputWriter;
using tsr::output::PixelFormat;

using tsr::bench::palParameters;

// Fills the planes with a fixed pattern, the same in every run. Luma spans 14000 to 55999, past
// both the black level 16384 and the white level 54016, so the writer also meets samples outside
// the nominal range; u and v span -15000 to 14999. For example, k = 1 gives y 21919, u -271 and v
// -5291. One index serves all three planes, so u and v must be at least as long as y.
tsr::output::ComponentFrame makeFrame(size_t seed) {
    tsr::output::ComponentFrame f;
    f.init(palParameters(), false);
    for (size_t i = 0; i < f.y.size(); ++i) {
        const size_t k = i + seed;
        f.y[i] = 14000.0 + static_cast<double>((k * 7919) % 42000);
        f.u[i] = static_cast<double>((k * 104729) % 30000) - 15000.0;
        f.v[i] = static_cast<double>((k * 1299709) % 30000) - 15000.0;
    }
    return f;
}

const tsr::output::ComponentFrame& palFrame() {
    static const tsr::output::ComponentFrame frame = makeFrame(0);
    return frame;
}

// Frames taken in turn, together larger than the caches, as a decode's frames come to the
// conversion: written long before, read from memory.
const std::vector<tsr::output::ComponentFrame>& coldFrames() {
    static const std::vector<tsr::output::ComponentFrame> frames = [] {
        std::vector<tsr::output::ComponentFrame> list;
        // Seeds 0 to 5 shift the pattern by one sample each, so no two frames are equal.
        for (size_t k = 0; k < 6; ++k) list.push_back(makeFrame(k));
        return list;
    }();
    return frames;
}

OutputWriter writer(PixelFormat format, int32_t padding) {
    OutputWriter::Configuration config;
    config.pixelFormat = format;
    config.paddingAmount = padding;
    config.outputClamp = tsr::output::OutputClamp::LegalYcbcrBt601;
    OutputWriter w;
    w.updateConfiguration(palParameters(), config);
    return w;
}

// Takes the callable as a template parameter, so the timed loop pays for no std::function call.
// One call must convert exactly one frame, or the item rate stops being a frame rate.
void run(benchmark::State& state, auto convert) {
    for (auto _ : state) convert();
    state.SetItemsProcessed(state.iterations());
}

void convert16(benchmark::State& state, PixelFormat format) {
    const OutputWriter w = writer(format, static_cast<int32_t>(state.range(0)));
    std::vector<uint16_t> out;
    run(state, [&] {
        w.convert(palFrame(), out);
        benchmark::DoNotOptimize(out.data());
    });
}

void convert16Cold(benchmark::State& state) {
    const OutputWriter w = writer(PixelFormat::YUV444P16, 1);
    // Fetched before the timed loop, so making the six frames is not measured.
    const std::vector<tsr::output::ComponentFrame>& frames = coldFrames();
    std::vector<uint16_t> out;
    size_t next = 0;
    run(state, [&] {
        w.convert(frames[next], out);
        next = (next + 1) % frames.size();
        benchmark::DoNotOptimize(out.data());
    });
}

enum class FloatKind { Yuv, Grey, Rgb };

void convertFloat(benchmark::State& state, FloatKind kind) {
    // The pixel format is the same for all three kinds; the method called below and its last flag
    // select the output.
    const OutputWriter w = writer(PixelFormat::YUV444P16, static_cast<int32_t>(state.range(0)));
    tsr::output::FloatPlanes planes;
    run(state, [&] {
        if (kind == FloatKind::Rgb) {
            w.convertToFloatRGB(palFrame(), planes);
        } else {
            w.convertToFloat(palFrame(), planes, kind == FloatKind::Yuv);
        }
        benchmark::DoNotOptimize(planes[0].data());
    });
}

// Argument: padding multiple (1 = none, 16 pads 922 samples to 928).
BENCHMARK_CAPTURE(convert16, yuv444p16, PixelFormat::YUV444P16)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convert16, gray16, PixelFormat::GRAY16)->Arg(1)->Arg(16);
// Takes no argument, as its padding is fixed at 1: compare it with yuv444p16/1, which converts the
// same frame every time.
BENCHMARK(convert16Cold);
BENCHMARK_CAPTURE(convert16, rgb48, PixelFormat::RGB48)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, yuv444ps, FloatKind::Yuv)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, grays, FloatKind::Grey)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, rgbs, FloatKind::Rgb)->Arg(1)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
