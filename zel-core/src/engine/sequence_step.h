#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/config.h"
#include "engine/motion.h"
#include "engine/plane.h"
#include "engine/sequence.h"
#include "engine/variational.h"

// The per-field step of a window decode and the pieces it is made of.
namespace zel {

// Motion from field v (current) to field u (reference), keyed (v, u); every access holds `mutex`.
struct MotionCache {
    std::map<std::pair<int32_t, int32_t>, MotionField> fields;
    std::mutex mutex;

    bool find(int32_t v, int32_t u, MotionField& out);
    void store(int32_t v, int32_t u, const MotionField& field);
};

// The working state of one window decode. A step for field v writes only luma[v] and chroma[v].
struct WindowState {
    const std::vector<FieldObs>& observations;
    std::vector<FloatPlane> luma;
    std::vector<ComplexPlane> chroma;
    std::vector<int32_t> parity;
    std::vector<int32_t> offsets;
    ZelConfig config;
    int32_t sweep = 0;
    mutable MotionCache cache;  // shared by the steps that run at once

    int32_t count() const { return static_cast<int32_t>(observations.size()); }
};

// Refines field v once: with its neighbours when temporal refinement is on, else on its own.
void RefineFieldStep(WindowState& state, int32_t v, bool temporal);

// Per pixel, the chroma that best explains the field's own composite and its neighbours' (robustly
// weighted least squares over luma and chroma), blended with `chroma` by the neighbours' weight.
ComplexPlane PsiClosedForm(const FloatPlane& composite, const ComplexPlane& carrier,
                           const std::vector<NeighborTerm>& terms, const ComplexPlane& chroma);

// Field v's anchor: its neighbours' current estimates warped into it and averaged with weights
// that fall where they disagree photometrically, trusted where they explain v's composite.
AnchorTerm SynthReference(int32_t v, const WindowState& state);

// Motion from field v to field u: with `cached`, from the cache or estimated into it; otherwise
// estimated afresh.
MotionField MotionBetween(const WindowState& state, int32_t v, int32_t u, bool cached);

}  // namespace zel
