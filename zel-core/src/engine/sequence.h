#pragma once
#include <cstdint>
#include <vector>

#include "engine/config.h"
#include "engine/fft2d.h"
#include "engine/plane.h"

// The multi-field decode: a window of consecutive fields, each initialised on its own and then
// refined in sweeps against its motion-compensated neighbours. Fields are refined in place in a
// fixed order, so a result depends on the whole window, never on how often it was decoded.
namespace zel {

struct FieldInput;

// One field of the window: its active picture (one row per active field line, not woven), its own
// carrier, and which field of the frame it is (0 or 1).
struct FieldObs {
    FloatPlane composite;
    ComplexPlane carrier;
    int32_t parity = 0;
};

struct DecodedField {
    FloatPlane luma;
    ComplexPlane chroma;  // baseband C
};

// What a window decode chose.
struct SequenceDiagnostics {
    float temporalStrength = 0.0f;  // tau used, never negative
    float ambiguity = 0.0f;         // measured luma/chroma ambiguity (written only when measured)
    float noiseIre = 0.0f;          // the window's noise sigma
    float temporalRobustScale = 0.0f;
    float drizzleScale = 0.0f;
};

// The field's active window in IRE with the carrier from its own burst lock-in.
FieldObs PrepareFieldObs(const FieldInput& input, const FieldGeometry& geometry, const ZelConfig& config,
                         int32_t parity);

// What a window decode makes of one field on its own, the same whichever window the field is in:
// the observation the refinement works on (PAL family: without the luma detail that lacks PAL
// chroma's local symmetry) and its holographic initialisation.
struct WindowField {
    FieldObs source;
    DecodedField init;
};

WindowField PrepareWindowField(const FieldObs& observation, const FieldGeometry& geometry, const ZelConfig& config,
                               Fft2d& fft);

// The window refinement of fields prepared one by one (sources and inits from PrepareWindowField
// of each observation, in window order); luma is taken from the observations' own composites.
std::vector<DecodedField> DecodePreparedWindow(const std::vector<FieldObs>& observations,
                                               const std::vector<FieldObs>& sources,
                                               const std::vector<DecodedField>& inits, const FieldGeometry& geometry,
                                               const ZelConfig& config, SequenceDiagnostics* diagnostics);

// Holographic initialisation of every field (one after another through `fft`), then the window
// refinement.
std::vector<DecodedField> DecodeFieldWindow(const std::vector<FieldObs>& observations, const FieldGeometry& geometry,
                                            const ZelConfig& config, Fft2d& fft, SequenceDiagnostics* diagnostics);

// The window refinement from given initialisations (one per observation).
std::vector<DecodedField> DecodeFieldWindowWithInits(const std::vector<FieldObs>& observations,
                                                     const std::vector<DecodedField>& inits,
                                                     const FieldGeometry& geometry, const ZelConfig& config,
                                                     SequenceDiagnostics* diagnostics);

// The offsets of the neighbours each field looks at, in the order they are visited.
std::vector<int32_t> NeighbourOffsets(const ZelConfig& config, bool pal);

// How much the locally demodulated chroma of still parts differs between fields `pairDistance`
// apart (same parity): the median over field pairs of a high percentile of that difference, 0
// when no pair has a still sample. Samples whose mean changed by more than `changeLimit` IRE count
// as moving.
float MeasurePairDifference(const std::vector<FieldObs>& observations, int32_t pairDistance, float changeLimit);

}  // namespace zel
