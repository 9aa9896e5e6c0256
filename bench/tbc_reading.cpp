// Whole-field reads through TbcSource from a PAL-sized capture held in the page cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reader/tbc_source.h"

namespace {

constexpr int32_t kWidth = 1135;
constexpr int32_t kHeight = 313;
constexpr int32_t kFieldLength = kWidth * kHeight;
// More fields than the reader caches, so that every sequential read goes to the file.
constexpr int32_t kFields = 300;

// A capture file made once per process and removed at exit.
class Capture {
public:
    Capture() {
        const std::string name = "tessaro-bench-" + std::to_string(std::random_device{}()) + ".tbc";
        path_ = std::filesystem::temp_directory_path() / name;
        std::vector<uint16_t> samples(kFieldLength);
        std::ofstream out(path_, std::ios::binary);
        for (int32_t field = 0; field < kFields; ++field) {
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(field * 31 + i);
            out.write(reinterpret_cast<const char*>(samples.data()), 2 * std::streamsize{kFieldLength});
        }
    }
    ~Capture() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

const Capture& capture() {
    static const Capture instance;
    return instance;
}

void openWarm(tsr::reader::TbcSource& source) {
    source.open(capture().path(), kFieldLength, kWidth);
    for (int32_t field = 1; field <= kFields; ++field) {
        benchmark::DoNotOptimize(source.getVideoField(field).data());
    }
}

void BM_SequentialFields(benchmark::State& state) {
    tsr::reader::TbcSource source;
    openWarm(source);
    int32_t field = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.getVideoField(field).data());
        field = field % kFields + 1;
    }
    state.SetBytesProcessed(state.iterations() * 2 * int64_t{kFieldLength});
}
BENCHMARK(BM_SequentialFields);

// A frame's neighbours read again by the next frame come from the field cache.
void BM_CachedFields(benchmark::State& state) {
    tsr::reader::TbcSource source;
    openWarm(source);
    int32_t field = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.getVideoField(kFields - 50 + field).data());
        field = field % 50 + 1;
    }
    state.SetBytesProcessed(state.iterations() * 2 * int64_t{kFieldLength});
}
BENCHMARK(BM_CachedFields);

}  // namespace

BENCHMARK_MAIN();
