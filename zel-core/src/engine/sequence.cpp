/*
 * Turns raw fields into observations and decodes a window of them. PrepareFieldObs locks to the
 * burst and builds the carrier, PrepareWindowField finds a starting luma and chroma for each field
 * alone, and DecodeFieldWindowWithInits settles the temporal parameters and sweeps RefineFieldStep
 * over the window. The sweeps share one WindowState whose estimates are replaced in place, so a
 * field can see neighbours already refined in the same sweep. For the PAL family the refinement
 * may work on a reduced composite, in which case DecodePreparedWindow takes the final luma from
 * the full one.
 */
#include "engine/sequence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/holographic_init.h"
#include "engine/lockin.h"
#include "engine/median.h"
#include "engine/ntsc_geometry.h"
#include "engine/sequence_step.h"
#include "engine/symmetric_band.h"

namespace zel {
namespace {

bool palFamily(ColourSystem system) { return system == ColourSystem::Pal || system == ColourSystem::PalM; }

// The temporal parameters a window decode derives from its own noise and ambiguity.
void resolveTemporalParameters(const std::vector<FieldObs>& observations, ZelConfig& cfg,
                               SequenceDiagnostics* diagnostics) {
    std::vector<float> noise;
    for (const FieldObs& o : observations) noise.push_back(EstimateNoiseIre(o.composite));
    // The median keeps a single noisy field from setting the scales of the whole window.
    const float sigma = MedianOf(noise);
    if (diagnostics) diagnostics->noiseIre = sigma;
    // Values above zero are the caller's and stay. Otherwise a sigma of 1.5 gives a robust scale
    // of 10.5 and a drizzle scale of 4.5, while a sigma of 0.4 falls to the lower limits 4 and 3.
    if (cfg.temporalRobustScale <= 0.0f) cfg.temporalRobustScale = std::clamp(7.0f * sigma, 4.0f, 20.0f);
    if (cfg.drizzleScale <= 0.0f) cfg.drizzleScale = std::clamp(3.0f * sigma, 3.0f, 12.0f);

    // Fields P apart have the same parity and carriers that cancel luma's crosstalk: where the
    // picture stands still, their demodulated chroma differs only by that crosstalk.
    const int32_t pairDistance = cfg.pal ? 4 : 2;
    const auto n = static_cast<int32_t>(observations.size());
    // A strength of exactly 0 asks for a measurement; a negative one skips it and becomes 0
    // further down. The window must hold at least one pair, so PAL needs five fields and NTSC
    // three.
    if (cfg.temporalStrength == 0.0f && cfg.cgIterations >= 1 && n > pairDistance) {
        const float a = MeasurePairDifference(observations, pairDistance, cfg.drizzleScale);
        // The noise share is removed in quadrature: a drizzle scale of 6 gives a floor of 0.58,
        // and a measured difference of 1.0 then leaves an ambiguity of about 0.81.
        const float noiseFloor = cfg.drizzleScale > 0.0f ? 0.29f * cfg.drizzleScale / 3.0f : 0.29f;
        const float ambiguity = std::sqrt(std::max(a * a - noiseFloor * noiseFloor, 0.0f));
        if (diagnostics) diagnostics->ambiguity = ambiguity;
        // An ambiguity of 0.1 or less gives strength 0, which turns neighbour refinement off; 0.81
        // gives about 0.36, and 3.1 reaches the upper limit.
        cfg.temporalStrength = std::clamp(0.5f * ambiguity - 0.05f, 0.0f, 1.5f);
    }
    cfg.temporalStrength = std::max(cfg.temporalStrength, 0.0f);
    if (diagnostics) {
        diagnostics->temporalStrength = cfg.temporalStrength;
        diagnostics->temporalRobustScale = cfg.temporalRobustScale;
        diagnostics->drizzleScale = cfg.drizzleScale;
    }
}

// Runs the step for every field of the window once, in the fixed order and grouping: fields
// refined at once are further apart than any field's reach, so none reads what another writes.
void sweep(WindowState& state, bool refine, int32_t stride) {
    const int32_t n = state.count();
    // This path visits fields 0, 1, 2 and so on, while the groups below visit 0, stride, 2 *
    // stride first. Under refinement the two orders can therefore give different estimates.
    if ((refine && !state.config.leanSolve) || !state.config.parallelFields) {
        for (int32_t v = 0; v < n; ++v) RefineFieldStep(state, v, refine);
        return;
    }
    for (int32_t group = 0; group < stride; ++group) {
        // Rounded-up count of the fields group, group + stride, ... below n: with n = 7 and stride
        // 5, group 0 holds fields 0 and 5 and group 2 holds only field 2. A group beyond the
        // window is empty.
        const int32_t members = group < n ? (n - group + stride - 1) / stride : 0;
        // A group of one field keeps the threads for the loops inside its step.
#pragma omp parallel for schedule(dynamic, 1) if (members > 1)
        for (int32_t k = 0; k < members; ++k) RefineFieldStep(state, group + k * stride, refine);
    }
}

}  // namespace

// Offsets come out in ascending order and without 0: a narrow bidirectional window gives -2, -1,
// 1, 2, a one-way window only -2, -1.
std::vector<int32_t> NeighbourOffsets(const ZelConfig& config, bool pal) {
    const int32_t reach = config.wideWindow ? (pal ? 4 : 3) : 2;
    std::vector<int32_t> offsets;
    for (int32_t o = -reach; o <= reach; ++o)
        if (o < 0 || (o > 0 && config.bidirectional)) offsets.push_back(o);
    return offsets;
}

FieldObs PrepareFieldObs(const FieldInput& input, const FieldGeometry& geometry, const ZelConfig& config,
                         int32_t parity) {
    const bool pal = palFamily(geometry.system);
    std::vector<float> phases;
    std::vector<int8_t> vSwitch;
    if (pal) {
        PalBurstLockin lock = BurstLockinPhasePal(input.samples, geometry);
        phases = std::move(lock.phase);
        vSwitch = std::move(lock.vSwitch);
    } else {
        phases = BurstLockinPhase(input.samples, geometry);
    }
    if (config.chromaPhaseDeg != 0.0f) {
        // Ten degrees become about -0.175 radians. On PAL lines whose V-switch is negative the
        // sign is turned round; if the lock-in returned no matching switch list, all lines get the
        // same sign.
        const float theta = config.chromaPhaseDeg * static_cast<float>(-std::numbers::pi / 180.0);
        const bool bySwitch = pal && vSwitch.size() == phases.size();
        for (size_t line = 0; line < phases.size(); ++line) phases[line] += bySwitch && vSwitch[line] < 0 ? -theta : theta;
    }
    FieldObs obs;
    obs.composite = ActivePicture(input.samples, geometry);
    obs.parity = parity;
    // Lines beyond the lock-in's (none in a well-formed field) take phase 0 and V-switch +1.
    std::vector<float> activePhases(obs.composite.height(), 0.0f);
    std::vector<int8_t> activeSwitch(obs.composite.height(), 1);
    for (int32_t i = 0; i < obs.composite.height(); ++i) {
        const auto line = static_cast<size_t>(std::max(0, geometry.firstActiveFieldLine + i));
        if (line < phases.size()) activePhases[i] = phases[line];
        if (line < vSwitch.size()) activeSwitch[i] = vSwitch[line];
    }
    obs.carrier = pal ? MakeCarrierPal(activePhases, activeSwitch, geometry) : MakeCarrier(activePhases, geometry);
    return obs;
}

namespace {

// PAL family: chroma is sought without the luma detail that lacks its local symmetry, as the 2-D
// split does; luma keeps that detail.
bool withoutAsymmetricDetail(const FieldGeometry& geometry) {
    // A positive fscOverride disables the removal. PrepareWindowField and DecodePreparedWindow
    // both ask this question, so they must be given the same geometry or the luma would not be
    // restored to match.
    return palFamily(geometry.system) && geometry.fscOverride <= 0.0;
}

}  // namespace

WindowField PrepareWindowField(const FieldObs& observation, const FieldGeometry& geometry, const ZelConfig& config,
                               Fft2d& fft) {
    WindowField f{observation, {}};
    // Only the composite is replaced; carrier and parity stay those of the observation.
    if (withoutAsymmetricDetail(geometry))
        f.source.composite = RemoveAsymmetricChromaBand(observation.composite, kAsymmetryRemovedBelow, kAsymmetryKeptAbove);
    HoloInit h = HolographicInit(f.source.composite, f.source.carrier, geometry, config, fft);
    f.init = {std::move(h.luma), std::move(h.chroma)};
    return f;
}

std::vector<DecodedField> DecodePreparedWindow(const std::vector<FieldObs>& observations,
                                               const std::vector<FieldObs>& sources,
                                               const std::vector<DecodedField>& inits, const FieldGeometry& geometry,
                                               const ZelConfig& config, SequenceDiagnostics* diagnostics) {
    std::vector<DecodedField> out = DecodeFieldWindowWithInits(sources, inits, geometry, config, diagnostics);
    // The refined luma comes from the reduced sources, so it is recomputed from the full
    // composites. Results and observations are paired by index, which is why both lists must be in
    // window order.
    if (withoutAsymmetricDetail(geometry))
        for (size_t i = 0; i < out.size(); ++i)
            out[i].luma = ResidualLuma(observations[i].composite, out[i].chroma, observations[i].carrier);
    return out;
}

std::vector<DecodedField> DecodeFieldWindow(const std::vector<FieldObs>& observations, const FieldGeometry& geometry,
                                            const ZelConfig& config, Fft2d& fft, SequenceDiagnostics* diagnostics) {
    std::vector<FieldObs> sources;
    std::vector<DecodedField> inits;
    for (const FieldObs& o : observations) {
        WindowField f = PrepareWindowField(o, geometry, config, fft);
        sources.push_back(std::move(f.source));
        inits.push_back(std::move(f.init));
    }
    return DecodePreparedWindow(observations, sources, inits, geometry, config, diagnostics);
}

std::vector<DecodedField> DecodeFieldWindowWithInits(const std::vector<FieldObs>& observations,
                                                     const std::vector<DecodedField>& inits,
                                                     const FieldGeometry& geometry, const ZelConfig& config,
                                                     SequenceDiagnostics* diagnostics) {
    // The state holds its own copy of the config, so the adjustments below do not reach the
    // caller.
    WindowState state{observations, {}, {}, {}, {}, config, 0, {}};
    ZelConfig& cfg = state.config;
    cfg.pal = palFamily(geometry.system);
    const int32_t n = state.count();
    state.offsets = NeighbourOffsets(cfg, cfg.pal);
    if (cfg.pal) {
        // Only these exact values are raised for PAL: a mix of 0.5 stays as it is, but a caller
        // who explicitly asks for 0.6 also gets 1.0.
        if (cfg.coherenceMix == 0.6f) cfg.coherenceMix = 1.0f;
        if (cfg.anchorReach == 2) cfg.anchorReach = 4;
    }
    // Must follow the setting of cfg.pal, which chooses the pair distance.
    resolveTemporalParameters(observations, cfg, diagnostics);

    for (int32_t i = 0; i < n; ++i) {
        const FieldObs& o = observations[i];
        state.chroma.push_back(inits[i].chroma);
        // An initialisation may leave luma empty; it then follows from the composite and the
        // chroma.
        state.luma.push_back(inits[i].luma.empty() ? ResidualLuma(o.composite, inits[i].chroma, o.carrier)
                                                   : inits[i].luma);
        state.parity.push_back(o.parity);
    }

    // With no iterations the initial estimates are returned unrefined.
    if (cfg.cgIterations > 0) {
        const bool refine = cfg.temporalStrength > 0.0f;
        const int32_t sweeps = refine ? std::max(1, cfg.refineSweeps) : 1;
        int32_t reach = 0;
        for (const int32_t o : state.offsets) reach = std::max(reach, std::abs(o));
        if (cfg.anchorWeight > 0.0f) reach = std::max(reach, cfg.anchorReach);
        // With a neighbour reach of 2 and an anchor reach of 4 the stride is 5: field 0 reads up
        // to field 4 while field 5 is being written. Without refinement no field reads another, so
        // a stride of 1 puts them all in one group.
        const int32_t stride = refine ? reach + 1 : 1;
        // The counter lives in the state because the step behaves differently in the first sweep.
        for (state.sweep = 0; state.sweep < sweeps; ++state.sweep) {
            sweep(state, refine, stride);
            // Outside lean mode motion is estimated afresh from each sweep's estimates.
            if (!cfg.leanSolve) state.cache.fields.clear();
        }
    }

    std::vector<DecodedField> out(n);
    for (int32_t i = 0; i < n; ++i) {
        const FieldObs& o = observations[i];
        // Recomposed luma and chroma add up to the composite again. This must happen before the
        // chroma is moved out on the next statement.
        out[i].luma = cfg.recomposeLuma && cfg.cgIterations > 0 ? ResidualLuma(o.composite, state.chroma[i], o.carrier)
                                                                : std::move(state.luma[i]);
        out[i].chroma = std::move(state.chroma[i]);
    }
    return out;
}

WindowField ZelEngine::PrepareWindowField(const FieldObs& observation, const FieldGeometry& geometry,
                                          const ZelConfig& config) {
    // The qualifier is needed: an unqualified name would find this member function instead of the
    // free one.
    return zel::PrepareWindowField(observation, geometry, config, fft_[0]);
}

std::vector<DecodedField> ZelEngine::DecodeSequenceWindow(const std::vector<FieldObs>& observations,
                                                          const FieldGeometry& geometry, const ZelConfig& config,
                                                          SequenceDiagnostics* diagnostics) {
    return DecodeFieldWindow(observations, geometry, config, fft_[0], diagnostics);
}

}  // namespace zel
