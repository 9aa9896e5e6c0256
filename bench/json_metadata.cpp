// Loading a long capture's JSON sidecar: throughput and the memory it takes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "metadata/core.h"
#include "metadata/ld_metadata_json.h"

namespace {

using tsr::metadata::Field;
using tsr::metadata::LdDecodeMetaData;

// About four hours of PAL LaserDisc.
constexpr int32_t FIELD_COUNT = 430000;

// A kibibyte figure from /proc/self/status ("VmHWM:", "VmRSS:").
double statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The key must open the line. The number follows after blanks, which stod skips, and it stops
    // at the unit: "VmRSS:   1234 kB" gives 1234. A key that is not found gives 0.
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
    return 0.0;
}

// Lets the next VmHWM reading show the peak of what follows only.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A document shaped like a real PAL LaserDisc sidecar: VBI, VITS, audio counts, EFM values, and
// dropouts on one field in eight.
std::filesystem::path writeDocument() {
    LdDecodeMetaData model;
    tsr::metadata::VideoParameters video;
    video.system = tsr::metadata::VideoSystem::PAL;
    video.fieldWidth = 1135;
    video.fieldHeight = 313;
    video.sampleRate = 17734475.0;
    video.colourBurstStart = 98;
    video.colourBurstEnd = 138;
    video.activeVideoStart = 185;
    video.activeVideoEnd = 1107;
    video.white16bIre = 54016;
    video.black16bIre = 15041;
    video.blanking16bIre = 15041;
    video.gitBranch = "dev";
    video.gitCommit = "4c27052";
    model.setVideoParameters(video);
    tsr::metadata::PcmAudioParameters pcm;
    pcm.sampleRate = 44100.0;
    pcm.bits = 16;
    pcm.isSigned = true;
    pcm.isLittleEndian = true;
    model.setPcmAudioParameters(pcm);

    // A fixed seed, so that repeated runs load the same document and their figures can be
    // compared.
    std::mt19937 random(7);
    for (int32_t n = 1; n <= FIELD_COUNT; ++n) {
        Field field;
        field.isFirstField = n % 2 == 1;
        field.syncConf = 90 + static_cast<int32_t>(random() % 11);
        field.medianBurstIRE = 17.5 + static_cast<double>(random() % 1000) / 1000.0;
        // Runs through 1 to 8: field 1 gets 2, field 7 gets 8 and field 8 gets 1.
        field.fieldPhaseID = 1 + (n % 8);
        field.audioSamples = 881 + static_cast<int32_t>(random() % 3);
        field.decodeFaults = random() % 50 == 0 ? 2 : 0;
        field.efmTValues = 24000 + static_cast<int32_t>(random() % 3000);
        field.diskLoc = static_cast<double>(n) + 0.4;
        // Widened before multiplying: the last field's position, 430000 * 792800 = 340904000000,
        // is far beyond 32 bits.
        field.fileLoc = int64_t{n} * 792800;
        field.vitsMetrics = {true, 30.0 + static_cast<double>(random() % 100) / 10.0,
                             35.0 + static_cast<double>(random() % 20) / 10.0};
        field.vbi = {true, {9152512, 15729156 + n, 15729156 + n}};
        if (n % 8 == 0) {
            // One to four dropouts of 5 to 64 samples. The furthest end is 999 + 5 + 59 = 1063,
            // inside the field width of 1135, and lines run from 1 to 313.
            const auto runs = 1 + random() % 4;
            for (unsigned run = 0; run < runs; ++run) {
                const auto start = static_cast<int32_t>(random() % 1000);
                field.dropOuts.append(start, start + 5 + static_cast<int32_t>(random() % 60),
                                      1 + static_cast<int32_t>(random() % 313));
            }
        }
        model.appendField(field);
    }
    // The process id keeps two programs running at once from writing the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaro-bench-" + std::to_string(getpid()) + ".json");
    // An empty path tells the caller that writing failed. The model built here is destroyed on
    // return, so the benchmark loads from the file alone.
    if (!tsr::metadata::writeLdMetadataJson(model, path.string())) return {};
    return path;
}

void BM_LoadJsonMetadata(benchmark::State& state) {
    const std::filesystem::path path = writeDocument();
    if (path.empty()) {
        state.SkipWithError("could not write the document");
        return;
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    double peakKiB = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Reset first, then take the resident size as the base, both off the clock: the peak read
        // after loading, less this base, is what the load added.
        resetPeakMemory();
        const double baseKiB = statusKiB("VmRSS:");
        state.ResumeTiming();
        {
            // The inner block ends the model's life within the iteration, so two loaded documents
            // never exist together. Timing is on again by then, so freeing the model counts
            // towards the measured time.
            LdDecodeMetaData model;
            if (!model.read(path.string())) state.SkipWithError("loading failed");
            benchmark::DoNotOptimize(model);
            state.PauseTiming();
            // Read while the model is still alive. Each iteration overwrites the figure, so the
            // counter shows the last one.
            peakKiB = statusKiB("VmHWM:") - baseKiB;
            state.ResumeTiming();
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB/s"] = benchmark::Counter(bytes * static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
    state.counters["document_MB"] = bytes / 1e6;
    // From KiB to decimal megabytes, to match document_MB: 400000 KiB is 409.6 MB.
    state.counters["peak_MB"] = peakKiB * 1024.0 / 1e6;
    // The bare records, by sizeof: whatever a Field keeps on the heap is left out, which makes
    // this a floor to hold peak_MB against.
    state.counters["records_MB"] = static_cast<double>(FIELD_COUNT) * sizeof(Field) / 1e6;
    state.counters["fields"] = FIELD_COUNT;
}

}  // namespace

// With a fixed count the library need not call the function repeatedly to find one, and each such
// call would write the whole document again.
BENCHMARK(BM_LoadJsonMetadata)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
