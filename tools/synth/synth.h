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
//
// Conventions, as the decoders read them:
// - Each row is one line with 0H (half amplitude of the leading sync edge) at sample 0. A first
//   field holds frame lines 1..fieldHeight, a second field lines fieldHeight + 1 on (its last row
//   is the next frame's line 1). Sync, equalising and broad pulses, levels (the presets' 10-bit
//   codes x 64) and half lines follow the 525- and 625-line standards.
// - Chroma is U sin(phi) + V cos(phi) (NTSC) or U sin(phi) + s V cos(phi) (PAL, PAL-M), U and V the
//   decoders' scaled colour differences times white minus black. At sample h of global line n,
//   counted from line 1 of the field with phase ID 1, phi = 360 (n c + h c / fieldWidth) + phi0
//   degrees with c = 227.5, 283.7516 or 227.25 cycles per line and phi0 = 237 (NTSC) or 0; PAL rows
//   are line-locked, so PAL's phase drifts 0.576 degrees a line against the samples. s = +1 on
//   even n.
// - Burst: NTSC -sin(phi), 180 degrees, its samples on the I and Q axes (the comb filters' line
//   phase: lines of phase ID 1 or 4 exclusive-or odd field lines invert chroma); PAL family
//   (s cos(phi) - sin(phi)) / sqrt(2), +135 degrees before the V-switch. Field phase IDs run
//   1..4 (NTSC) or 1..8 (PAL family) through the capture, odd IDs on first fields; PAL leaves the
//   burst off by the four-field Bruch sequence, so every field starts with a +135 degree burst.
// - SECAM sits on the PAL lattice and its TBC sidecar names the SECAM system; its chroma is
//   described in synth/secam_chroma.h. A raw capture keeps the PAL preset: SECAM is re-declared
//   when it is opened.
// - Luma is band-limited to 4.2 MHz (5.0 MHz for PAL), U and V (NTSC I) to 1.3 MHz and NTSC Q to
//   0.4 MHz, each at least 50 dB down 0.8 MHz (luma), 1.0 MHz (U, V, I) or 0.6 MHz (Q) higher.
namespace tsr::synth {

enum class Standard { Pal, Ntsc, PalM, Secam };
enum class Pattern { Bars, Ramp, ZonePlate, Flat, Moving, Scene };

// Command-line names: "pal", "ntsc", "pal-m", "secam"; "bars", "ramp", "zoneplate", "flat", "moving",
// "scene" (seeded by `seed`).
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

// SECAM's line identification and damage (ignored for the other standards).
struct SecamOptions {
    bool drFirst = false;      // line 1 of the capture's first frame carries D'R instead of D'B
    bool porchCarrier = true;  // the unmodulated carrier on every back porch
    bool bottles = true;       // the vertical-interval identification lines
    int clicksPerField = 0;    // FM clicks (a 2 pi phase slip with an envelope dip) on picture lines
    double carrierOffsetHz = 0.0;  // both rest frequencies moved, as by a misaligned modulator
};

struct Options {
    Standard standard = Standard::Pal;
    Pattern pattern = Pattern::Bars;
    int frames = 4;
    Rgb flatColour{0.5f, 0.5f, 0.5f};  // the colour of Pattern::Flat
    bool still = false;               // every field shows the picture's first instant
    int dropoutsPerField = 0;         // damaged runs per field, each on its own active line
    double noiseIre = 0.0;            // standard deviation of added white noise
    bool yc = false;                  // separate luma and chroma signals instead of composite
    // A raw composite capture in this encoding: its windows are those the library derives for
    // such captures (rows starting at the sync edge) instead of a TBC sidecar's.
    std::optional<format::SampleEncoding> cvbsEncoding;
    int firstPhaseId = 1;  // phase ID of the first field; must be that of a first field
    uint32_t seed = 1;     // dropout placement, noise and the scene
    bool keepTruth = true;  // the truth takes 12 bytes per active sample and frame
    SecamOptions secam;
};

// A generated capture. Fields are fieldWidth x fieldHeight canonical 16-bit samples each, one
// after the other; a Y/C capture keeps luma in `samples` and chroma, centred on 32768, in `chroma`.
struct Capture {
    Options options;
    metadata::LdDecodeMetaData metadata;
    std::vector<uint16_t> samples;
    std::vector<uint16_t> chroma;
    // Per frame the R', G' and B' planes of the active window (truthWidth x truthHeight floats
    // each, frame rows from firstActiveFrameLine), as encoded before band-limiting and damage;
    // empty unless keepTruth.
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
// truthPath when it is not empty (the capture must have kept them). On failure returns false with
// the reason as the thread's last error.
bool writeCapture(const Capture& capture, const std::string& base, SidecarFormat sidecar,
                  const std::string& truthPath);

}  // namespace tsr::synth
