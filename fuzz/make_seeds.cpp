// tsr-fuzz-seeds DIR: writes a seed corpus for every fuzz target into DIR/<target>/, made from
// the generator's captures of each standard so that the fuzzers start from real structure.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth/synth.h"

namespace {

namespace fs = std::filesystem;
using tsr::synth::Standard;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, not an
// error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier seed of the same name. The temporary stream is flushed and closed at the
// end of the statement.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes a two-frame capture with both sidecar formats, using base as the path without extensions.
// With raw set, the samples use the CVBS encoding, and main reads the .meta and .cvbs files from
// that run.
bool writeCapture(const fs::path& base, Standard standard, bool raw, int dropouts) {
    tsr::synth::Options options;
    options.standard = standard;
    options.frames = 2;
    options.keepTruth = false;
    options.dropoutsPerField = dropouts;
    if (raw) options.cvbsEncoding = tsr::format::SampleEncoding::CVBS_U16_4FSC;
    return tsr::synth::writeCapture(tsr::synth::generate(options), base.string(), tsr::synth::SidecarFormat::Both, "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tsr-fuzz-seeds DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path scratch = out / "scratch";
    // Opening an output file does not create its directory, so these must exist before the first
    // seed is written.
    for (const char* target : {"json_sidecar", "sqlite_sidecar", "meta_sidecar", "cvbs_samples", "thresholds_file"})
        fs::create_directories(out / target);
    fs::create_directories(scratch);

    const std::pair<Standard, const char*> standards[] = {
        {Standard::Pal, "pal"}, {Standard::Ntsc, "ntsc"}, {Standard::PalM, "pal-m"}};
    // A char, because the index also becomes the first declaration byte of the cvbs_samples seed.
    for (char index = 0; index < 3; ++index) {
        const auto& [standard, name] = standards[static_cast<size_t>(index)];
        const fs::path tbc = scratch / name;
        const fs::path raw = scratch / (std::string(name) + "-raw");
        if (!writeCapture(tbc, standard, false, 2) || !writeCapture(raw, standard, true, 0)) {
            std::fprintf(stderr, "tsr-fuzz-seeds: the generator failed for %s\n", name);
            return 1;
        }
        writeFile(out / "json_sidecar" / (std::string(name) + ".json"), readFile(tbc.string() + ".tbc.json"));
        writeFile(out / "sqlite_sidecar" / (std::string(name) + ".db"), readFile(tbc.string() + ".tbc.db"));
        writeFile(out / "meta_sidecar" / (std::string(name) + ".meta"), readFile(raw.string() + ".meta"));
        // Three bytes of declarations (standard, encoding U16 and locked state, layout), then
        // three lines of the generator's samples from the middle of the first field.
        const std::string samples = readFile(raw.string() + ".cvbs");
        // Two bytes per sample, 1135 samples per line and 150 lines give offset 340500. The clamp
        // keeps substr from throwing on a shorter file; it then yields fewer than 6810 bytes, or
        // none.
        const size_t start = std::min(samples.size(), size_t{2 * 1135 * 150});
        // The braces build a string of exactly three bytes, zeros included; for NTSC they are 1,
        // 1, 0.
        const std::string declarations{index, 1, 0};
        writeFile(out / "cvbs_samples" / (std::string(name) + ".bin"), declarations + samples.substr(start, 3 * 2 * 1135));
    }
    writeFile(out / "thresholds_file" / "uniform.txt", "0.4 0.4 0.4 0.4\n");
    // Mixes newlines, spaces and an exponent, where the uniform file keeps to one plain line.
    writeFile(out / "thresholds_file" / "ramp.txt", "0.1\n0.2\n0.3\n0.5 0.8 1.0 2.5e-1\n");
    fs::remove_all(scratch);
    return 0;
}
