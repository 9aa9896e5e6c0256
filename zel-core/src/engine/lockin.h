#pragma once
#include <cstdint>
#include <vector>

#include "engine/config.h"
#include "engine/plane.h"

// Per-line colour burst measurement and the smooth subcarrier phase fitted to it. Every function
// takes one field in IRE, fieldHeight rows by fieldWidth samples.
namespace zel {

// One phasor per field line: the burst's mean-removed samples against e^(-j omega x), x the
// absolute sample index, and its magnitude. Zero when the burst window is empty.
void BurstLockin(const FloatPlane& field, const FieldGeometry& geometry, std::vector<Complex>& phasors,
                 std::vector<float>& magnitudes);

// Carrier phase per field line (NTSC: the burst phase less 90 degrees, smoothed along the field).
std::vector<float> BurstLockinPhase(const FloatPlane& field, const FieldGeometry& geometry);

struct PalBurstLockin {
    std::vector<float> phase;     // radians, per field line
    std::vector<int8_t> vSwitch;  // +1 or -1, per field line
};

// PAL and PAL-M: the burst swings +-45 degrees from line to line with the V-switch.
PalBurstLockin BurstLockinPhasePal(const FloatPlane& field, const FieldGeometry& geometry);

// Half the burst's peak-to-peak amplitude in IRE, robust to missing burst lines; the nominal
// amplitude when the burst window is too short or no line qualifies.
float BurstAmplitudeIre(const FloatPlane& field, const FieldGeometry& geometry);

// Solves (diag(w) + lambda L) s = w r, L the second-difference matrix with free ends.
std::vector<float> TridiagSmooth(const std::vector<float>& r, const std::vector<float>& w, float lambda);

}  // namespace zel
