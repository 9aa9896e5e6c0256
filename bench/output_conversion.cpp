// Converts one PAL component frame per iteration; items per second are frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "metadata/core.h"
#include "output/component_frame.h"
#include "output/output_writer.h"

namespace {

using tsr::output::OutputWriter;
using tsr::output::PixelFormat;

tsr::metadata::VideoParameters palParameters() {
    tsr::metadata::VideoParameters p;
    p.system = tsr::metadata::VideoSystem::PAL;
    p.fieldWidth = 1135;
    p.fieldHeight = 313;
    p.activeVideoStart = 185;
    p.activeVideoEnd = 1107;
    p.firstActiveFrameLine = 44;
    p.lastActiveFrameLine = 619;
    p.black16bIre = 16384;
    p.white16bIre = 54016;
    p.isValid = true;
    return p;
}

const tsr::output::ComponentFrame& palFrame() {
    static const tsr::output::ComponentFrame frame = [] {
        tsr::output::ComponentFrame f;
        f.init(palParameters(), false);
        for (size_t i = 0; i < f.y.size(); ++i) {
            f.y[i] = 14000.0 + static_cast<double>((i * 7919) % 42000);
            f.u[i] = static_cast<double>((i * 104729) % 30000) - 15000.0;
            f.v[i] = static_cast<double>((i * 1299709) % 30000) - 15000.0;
        }
        return f;
    }();
    return frame;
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

enum class FloatKind { Yuv, Grey, Rgb };

void convertFloat(benchmark::State& state, FloatKind kind) {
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
BENCHMARK_CAPTURE(convert16, rgb48, PixelFormat::RGB48)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, yuv444ps, FloatKind::Yuv)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, grays, FloatKind::Grey)->Arg(1)->Arg(16);
BENCHMARK_CAPTURE(convertFloat, rgbs, FloatKind::Rgb)->Arg(1)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
