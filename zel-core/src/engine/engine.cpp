/*
 * Decodes two fields of composite video into the luma and chroma of one woven frame. Each field's
 * burst gives a phase per line, the active pictures are interleaved row by row, and a carrier is
 * built from the phases; the separation then splits the composite against that carrier. The full
 * decode can refine the split, while the chroma-only one stops at the first estimate. Planes are
 * moved from step to step, so a plane has to be read before it is handed on. The engine's FFT
 * objects cache plans without a lock, so one engine must not run two decodes at once.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/colour.h"
#include "engine/holographic_init.h"
#include "engine/lockin.h"
#include "engine/ntsc_geometry.h"
#include "engine/subcarrier.h"
#include "engine/symmetric_band.h"
#include "engine/variational.h"

namespace zel {
namespace {

bool palFamily(ColourSystem system) { return system == ColourSystem::Pal || system == ColourSystem::PalM; }

int32_t activeEndLine(const FieldGeometry& g) { return g.lastActiveFieldLine == 0 ? g.fieldHeight : g.lastActiveFieldLine; }

struct FieldLock {
    std::vector<float> phase;
    std::vector<int8_t> vSwitch;  // empty for NTSC
};

FieldLock lockField(const FieldInput& field, const FieldGeometry& geometry) {
    // NTSC has no V-switch; the empty list makes vSwitchAt answer +1 for every line.
    if (!palFamily(geometry.system)) return {BurstLockinPhase(field.samples, geometry), {}};
    PalBurstLockin lock = BurstLockinPhasePal(field.samples, geometry);
    return {std::move(lock.phase), std::move(lock.vSwitch)};
}

// Phase (and V-switch) of field line firstActiveFieldLine + i, or 0 (and +1) beyond the field.
float phaseAt(const FieldLock& lock, int32_t line) {
    return line >= 0 && static_cast<size_t>(line) < lock.phase.size() ? lock.phase[line] : 0.0f;
}
int8_t vSwitchAt(const FieldLock& lock, int32_t line) {
    return line >= 0 && static_cast<size_t>(line) < lock.vSwitch.size() ? lock.vSwitch[line] : int8_t{1};
}

FrameYc assemble(WovenFrame&& w, FloatPlane&& luma, ComplexPlane&& chroma) {
    FrameYc r;
    r.modulatedChroma = FloatPlane(w.composite.height(), w.composite.width(), kNoFill);
    const size_t n = r.modulatedChroma.size();
#pragma omp parallel for schedule(static)
    // Has to run before the moves below, which give away w.composite and luma.
    for (size_t i = 0; i < n; ++i) r.modulatedChroma.data()[i] = w.composite.data()[i] - luma.data()[i];
    r.luma = std::move(luma);
    r.chroma = std::move(chroma);
    r.composite = std::move(w.composite);
    r.carrier = std::move(w.carrier);
    return r;
}

void applyAcc(FrameYc& r, const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
              const ZelConfig& config) {
    if (!config.acc) return;
    // Averages both fields' bursts so that the frame gets one gain. It is only recorded in the
    // result; the chroma plane is left unscaled here.
    const float measured = 0.5f * (BurstAmplitudeIre(a.samples, geometry) + BurstAmplitudeIre(b.samples, geometry));
    r.accGain = AccGain(measured, NominalBurstIre(geometry.system));
}

ZelConfig workingCopy(const ZelConfig& config, const FieldGeometry& geometry) {
    ZelConfig copy = config;
    // Overwrites whatever the caller set, so that pal cannot disagree with the geometry's system.
    copy.pal = palFamily(geometry.system);
    return copy;
}

}  // namespace

FloatPlane ActivePicture(const FloatPlane& plane, const FieldGeometry& g) {
    const int32_t top = std::clamp(g.firstActiveFieldLine, 0, plane.height());
    const int32_t bottom = std::clamp(activeEndLine(g), top, plane.height());
    const int32_t left = std::clamp(g.activeVideoStart, 0, plane.width());
    const int32_t right = std::clamp(g.activeVideoEnd, left, plane.width());
    FloatPlane out(bottom - top, right - left, kNoFill);
    for (int32_t y = 0; y < out.height(); ++y) std::copy_n(plane.row(top + y) + left, out.width(), out.row(y));
    return out;
}

WovenFrame WeaveAndBuildCarrier(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                                const ZelConfig& config) {
    WovenFrame w;
    // With two equal flags the argument order stands. w keeps pointers to the caller's fields,
    // which must outlive any use of them.
    const bool swap = !a.isFirstField && b.isFirstField;
    w.first = swap ? &b : &a;
    w.second = swap ? &a : &b;
    const FieldLock locks[2] = {lockField(*w.first, geometry), lockField(*w.second, geometry)};
    const FloatPlane pictures[2] = {ActivePicture(w.first->samples, geometry),
                                    ActivePicture(w.second->samples, geometry)};
    // The shorter field sets the row count. The width is the first field's, so the second must be
    // at least as wide.
    const int32_t rowsPerField = std::min(pictures[0].height(), pictures[1].height());
    const int32_t width = pictures[0].width();
    w.composite = FloatPlane(2 * rowsPerField, width, kNoFill);
    std::vector<float> phases(2 * rowsPerField);
    std::vector<int8_t> vSwitch(2 * rowsPerField, 1);
    for (int32_t i = 0; i < rowsPerField; ++i) {
        for (int f = 0; f < 2; ++f) {
            std::copy_n(pictures[f].row(i), width, w.composite.row(2 * i + f));
            phases[2 * i + f] = phaseAt(locks[f], geometry.firstActiveFieldLine + i);
            vSwitch[2 * i + f] = vSwitchAt(locks[f], geometry.firstActiveFieldLine + i);
        }
    }
    const bool pal = palFamily(geometry.system);
    if (config.chromaPhaseDeg != 0.0f) {
        // On PAL lines with a V-switch of -1 the V axis is inverted and a rotation runs the other
        // way, so the sign flips. A setting of 10 degrees adds about -0.1745 rad on normal lines
        // and +0.1745 on switched ones.
        const float theta = config.chromaPhaseDeg * static_cast<float>(-std::numbers::pi / 180.0);
        for (size_t row = 0; row < phases.size(); ++row)
            phases[row] += pal && vSwitch[row] < 0 ? -theta : theta;
    }
    w.carrier = pal ? MakeCarrierPal(phases, vSwitch, geometry) : MakeCarrier(phases, geometry);
    return w;
}

HoloInit ZelEngine::Separate(const WovenFrame& w, const FieldGeometry& geometry, const ZelConfig& config,
                             bool refine, std::vector<double>& energies) {
    const auto split = [&](const FloatPlane& composite, const ComplexPlane& carrier, Fft2d& fft,
                           std::vector<double>& trace) {
        // PAL family, one field at a time: chroma is found in the composite without the luma
        // detail that lacks PAL chroma's local spectral symmetry, which neither the split's
        // whole-picture spectra nor the refinement's energy can tell from chroma (the energy
        // even prefers it as chroma); luma keeps it.
        const bool symmetric = config.pal && config.separateFields && geometry.fscOverride <= 0.0;
        const FloatPlane withoutDetail =
            symmetric ? RemoveAsymmetricChromaBand(composite, kAsymmetryRemovedBelow, kAsymmetryKeptAbove) : FloatPlane();
        const FloatPlane& source = symmetric ? withoutDetail : composite;
        HoloInit h = HolographicInit(source, carrier, geometry, config, fft);
        if (refine) {
            // Refinement takes the first chroma estimate as its starting point and consumes it; h
            // is then replaced as a whole, luma included.
            RefineResult r = VariationalRefine(source, carrier, std::move(h.chroma), config, {});
            trace = std::move(r.energies);
            h = HoloInit{std::move(r.luma), std::move(r.chroma)};
        }
        // Up to here h.luma was found in the source without the detail, so it is taken again from
        // the full composite.
        if (symmetric) h.luma = ResidualLuma(composite, h.chroma, carrier);
        return h;
    };
    if (!config.separateFields) return split(w.composite, w.carrier, fft_[0], energies);
    // Both parities together cover every row.
    HoloInit frame{FloatPlane(w.composite.height(), w.composite.width(), kNoFill),
                   ComplexPlane(w.composite.height(), w.composite.width(), kNoFill)};
    std::vector<double> traces[2];
    // One thread per field: two coarse tasks scale better than many short parallel loops, whose
    // inner loops then run serially in each thread. Each field has its own FFT plans.
#pragma omp parallel for schedule(static, 1)
    for (int parity = 0; parity < 2; ++parity) {
        // The threads share no output: each field has its own trace and FFT object, and the two
        // parities are different rows of frame.
        const HoloInit field = split(FieldRows(w.composite, parity), FieldRows(w.carrier, parity), fft_[parity],
                                     traces[parity]);
        PutFieldRows(field.luma, parity, frame.luma);
        PutFieldRows(field.chroma, parity, frame.chroma);
    }
    // The frame's energy is the sum of its fields'.
    energies.assign(std::max(traces[0].size(), traces[1].size()), 0.0);
    // Traces may differ in length: {5, 3} and {4} add up to {9, 3}.
    for (const std::vector<double>& trace : traces)
        for (size_t i = 0; i < trace.size(); ++i) energies[i] += trace[i];
    return frame;
}

FrameYc ZelEngine::DecodeFrame(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                               const ZelConfig& config) {
    const ZelConfig copy = workingCopy(config, geometry);
    WovenFrame w = WeaveAndBuildCarrier(a, b, geometry, copy);
    std::vector<double> energies;
    HoloInit h;
    if (copy.lumaOnly) {
        // w.composite is copied because assemble still needs it; composite minus luma then makes
        // the modulated chroma zero.
        h = {w.composite, ComplexPlane(w.composite.height(), w.composite.width())};
    } else {
        h = Separate(w, geometry, copy, copy.cgIterations > 0, energies);
    }
    FrameYc r = assemble(std::move(w), std::move(h.luma), std::move(h.chroma));
    r.energies = std::move(energies);
    applyAcc(r, a, b, geometry, copy);
    return r;
}

FrameYc ZelEngine::DecodeChromaOnly(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                                    const ZelConfig& config) {
    const ZelConfig copy = workingCopy(config, geometry);
    WovenFrame w = WeaveAndBuildCarrier(a, b, geometry, copy);
    std::vector<double> energies;
    // refine is false whatever cgIterations says, so energies stays empty and is not returned.
    HoloInit h = Separate(w, geometry, copy, false, energies);
    FrameYc r;
    r.luma = FloatPlane(w.composite.height(), w.composite.width());
    r.modulatedChroma = FloatPlane(w.composite.height(), w.composite.width(), kNoFill);
    const size_t n = r.modulatedChroma.size();
#pragma omp parallel for schedule(static)
    // With no luma to subtract, the modulated chroma comes from putting the baseband chroma back
    // on the carrier. The loop must precede the moves below.
    for (size_t i = 0; i < n; ++i) r.modulatedChroma.data()[i] = reMul(h.chroma.data()[i], w.carrier.data()[i]);
    r.composite = std::move(w.composite);
    r.chroma = std::move(h.chroma);
    r.carrier = std::move(w.carrier);
    applyAcc(r, a, b, geometry, copy);
    return r;
}

}  // namespace zel
