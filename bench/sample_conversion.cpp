/*
 * Times the conversion of stored 16-bit words to unsigned samples, one PAL field per iteration,
 * through a function pointer that lets the composite and chroma converters share one loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "format/sample_encoding.h"

namespace {

using tsr::format::SampleEncoding;
using RowConversion = void (*)(SampleEncoding, const int16_t*, uint16_t*, size_t, int32_t);

// One PAL field of stored words, converted as the raw reader does; the range picks the encoding.
void convertField(benchmark::State& state, RowConversion convert) {
    const auto encoding = static_cast<SampleEncoding>(state.range(0));
    std::vector<int16_t> stored(1135 * 313);
    // The cast wraps modulo 65536, and 37 is odd, so every 16-bit value occurs: index 1771 gives
    // -9, index 1772 gives 28.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<int16_t>(i * 37);
    std::vector<uint16_t> out(stored.size());
    for (auto _ : state) {
        convert(encoding, stored.data(), out.data(), stored.size(), 256);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
}

}  // namespace

// DenseRange includes both ends, so encodings 0 to 4 each get a run.
BENCHMARK_CAPTURE(convertField, composite, &tsr::format::convertCompositeSamplesToCanonical)->DenseRange(0, 4);
BENCHMARK_CAPTURE(convertField, chroma, &tsr::format::convertChromaSamplesToCanonical)->DenseRange(0, 4);
BENCHMARK_MAIN();
