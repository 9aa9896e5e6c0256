#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/sample_encoding.h"
#include "metadata/core.h"

// The test-signal generator: synthetic 4fsc captures of a known picture, encoded the way the
// broadcast standards and the capture tools lay them out, with the undamaged picture beside them.
namespace tsr::synth {

enum class Standard { Pal, Ntsc, PalM };
enum class Pattern { Bars, Ramp, ZonePlate, Flat, Moving };

// Command-line names: "pal", "ntsc", "pal-m"; "bars", "ramp", "zoneplate", "flat", "moving".
const char* standardName(Standard standard);
const char* patternName(Pattern pattern);
std::optional<Standard> findStandard(std::string_view name);
std::optional<Pattern> findPattern(std::string_view name);

// Gamma-corrected R'G'B', 0 black to 1 white.
struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

struct Options {
    Standard standard = Standard::Pal;
    Pattern pattern = Pattern::Bars;
    int frames = 4;
    Rgb flatColour{0.5f, 0.5f, 0.5f};  // the colour of Pattern::Flat
    int dropoutsPerField = 0;         // damaged runs per field, each on its own active line
    double noiseIre = 0.0;            // standard deviation of added white noise
    bool yc = false;                  // separate luma and chroma signals instead of composite
    // A raw composite capture in this encoding: its windows are those the library derives for
    // such captures (rows starting at the sync edge) instead of a TBC sidecar's.
    std::optional<format::SampleEncoding> cvbsEncoding;
    int firstPhaseId = 1;  // phase ID of the first field; must be that of a first field
    uint32_t seed = 1;     // dropout placement and noise
};

// A generated capture. Fields are fieldWidth x fieldHeight canonical 16-bit samples each, one
// after the other; a Y/C capture keeps luma in `samples` and chroma, centred on 32768, in `chroma`.
struct Capture {
    Options options;
    metadata::LdDecodeMetaData metadata;
    std::vector<uint16_t> samples;
    std::vector<uint16_t> chroma;
    // Per frame the R', G' and B' planes of the active window (truthWidth x truthHeight floats
    // each, frame rows from firstActiveFrameLine), as encoded before band-limiting and damage.
    std::vector<float> truth;
    int truthWidth = 0;
    int truthHeight = 0;
};

// Checks the options; on failure returns the reason ("frames must be between ..." and the like).
std::optional<std::string> validate(const Options& options);

// Builds the capture in memory. The options must pass validate().
Capture generate(const Options& options);

enum class SidecarFormat { Json, Db, Both };

// Writes BASE.tbc (and BASE_chroma.tbc for Y/C) with BASE.tbc.json and/or BASE.tbc.db, or for a
// raw composite capture BASE.cvbs (and BASE_chroma.cvbs) with BASE.meta; the truth planes go to
// truthPath when it is not empty. On failure returns false with the reason as the thread's last
// error.
bool writeCapture(const Capture& capture, const std::string& base, SidecarFormat sidecar,
                  const std::string& truthPath);

}  // namespace tsr::synth
