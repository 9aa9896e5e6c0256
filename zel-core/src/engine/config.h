#pragma once
#include <cstdint>

// The engine's shared records: the capture geometry it works in and its tuning.
namespace zel {

enum class ColourSystem : int32_t { Ntsc = 0, Pal = 1, PalM = 2 };

struct FieldGeometry {
    int32_t fieldWidth = 910;
    int32_t fieldHeight = 263;
    int32_t activeVideoStart = 134;
    int32_t activeVideoEnd = 894;  // exclusive
    int32_t colourBurstStart = 78;
    int32_t colourBurstEnd = 110;  // exclusive
    int32_t firstActiveFieldLine = 21;
    int32_t lastActiveFieldLine = 0;  // exclusive; 0 means fieldHeight
    double sampleRate = 14318181.818181818;
    ColourSystem system = ColourSystem::Ntsc;
    double fscOverride = 0.0;  // measured subcarrier in Hz when off nominal, else 0
};

// Tuning of initialisation and refinement. Only the fields the engine reads are kept.
struct ZelConfig {
    float chromaSmoothness = 1.0f;    // alpha
    float chromaAnisotropy = 0.0f;    // A; <= 0 measures it
    bool pal = false;                 // set by the engine from the system
    float lumaEdgeScale = 0.5f;       // lambda
    float chromaEdgeScale = 1.0f;     // mu
    float edgeCoupling = 0.25f;       // kappa
    float diagonalSmoothness = 0.0f;  // delta
    int32_t cgIterations = 2;         // <= 0 skips the refinement
    int32_t reweightPasses = 4;
    float cgTolerance = 0.0f;         // <= 0 means the default
    bool leanSolve = true;
    bool parallelFields = true;
    bool symmetryCandidate = false;   // third holographic candidate
    bool acc = true;
    bool lumaOnly = false;
    float chromaPhaseDeg = 0.0f;
    float temporalStrength = 0.0f;    // tau
    bool bidirectional = true;
    int32_t refineSweeps = 2;
    float temporalRobustScale = 0.0f;  // epsilon
    float anchorWeight = 1.0f;         // rho
    float drizzleScale = 0.0f;
    int32_t anchorReach = 2;
    int32_t motionBlockSize = 32;
    int32_t motionSearchRange = 16;
    bool trajectorySnap = true;
    bool wideWindow = true;
    float coherenceMix = 0.6f;
    float oppositeParityFloor = 0.35f;
    int32_t temporalRadius = 1;
    bool recomposeLuma = true;
    bool psiInit = false;
    // Separates each field on its own and weaves the results. Two fields are 1/50 or 1/60 s
    // apart: separated together, any motion between them is vertical detail at the frame's
    // Nyquist frequency that turns into false colour along moving edges.
    bool separateFields = true;
    // Records the energy before the first and after every refinement pass, for diagnostics; costs
    // one extra weight evaluation per refinement.
    bool traceEnergy = false;
};

}  // namespace zel
