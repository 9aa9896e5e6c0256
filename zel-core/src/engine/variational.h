#pragma once
#include <vector>

#include "engine/config.h"
#include "engine/plane.h"

// Variational refinement of a luma/chroma split: iteratively re-weighted least squares over an
// edge-preserving energy, each pass a few conjugate-gradient steps with exact line search.
namespace zel {

// A neighbouring field, motion compensated into this one.
struct NeighborTerm {
    FloatPlane composite;
    ComplexPlane carrier;
    FloatPlane confidence;  // 0 = no trust
};

// An earlier estimate the joint refinement is held to.
struct AnchorTerm {
    FloatPlane luma;
    ComplexPlane chroma;
    FloatPlane confidence;
};

struct RefineResult {
    FloatPlane luma;
    ComplexPlane chroma;
    // With ZelConfig::traceEnergy: the robust spatial energy (plus the data term of the joint
    // refinement) before the first pass and after every pass.
    std::vector<double> energies;
};

// Chroma C is the only unknown and luma is what remains of the composite, Y = S - Re(C c).
// The initial estimates are taken by value: a caller done with its own moves it in.
RefineResult VariationalRefine(const FloatPlane& composite, const ComplexPlane& carrier,
                               ComplexPlane initialChroma, const ZelConfig& config,
                               const std::vector<NeighborTerm>& neighbours);

// Luma is an unknown of its own, held to the composite by a squared error; an optional anchor
// ties the result to an earlier estimate.
RefineResult VariationalRefineJoint(const FloatPlane& composite, const ComplexPlane& carrier,
                                    FloatPlane initialLuma, ComplexPlane initialChroma,
                                    const ZelConfig& config, const std::vector<NeighborTerm>& neighbours,
                                    const AnchorTerm* anchor);

// Ratio of horizontal to vertical chroma smoothing in [0.5, 1], measured from the initial chroma
// unless configured (> 0).
float ResolveChromaAniso(const ComplexPlane& initialChroma, const ZelConfig& config);

}  // namespace zel
