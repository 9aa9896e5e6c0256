#pragma once
#include <cstdint>

// The per-sample transfer curves of modernize_chromaticity, as operations with up to three
// parameters. Every curve except identity clamps negative light to 0.
namespace transfer {

enum class Kind : int32_t {
    Identity = 0,
    Power = 1,                  // x^p1
    St170Inverse = 2,           // ST 170 camera curve, inverse
    Bt1886Display = 3,          // BT.1886 Annex 1: p1 · (x + p2)^2.4
    Bt1886AppendixDisplay = 4,  // BT.1886 Appendix 1 (CRT): p3 · v^3 below 0.35, else p1 · v^2.6
    SrgbDisplay = 5,
    Bt1886Inverse = 6,  // (x · p1)^(1/2.4) − p2
    Bt2020Camera = 7,
    SrgbInverse = 8,
    PqInverse = 9,  // ST 2084 of x · p1
    HlgOetf = 10,   // ARIB STD-B67 of x · p1, on scene light (the inverse OOTF is applied before)
};

struct TransferOp {
    Kind kind = Kind::Identity;
    float p1 = 0.0f;
    float p2 = 0.0f;
    float p3 = 0.0f;
};

float transferSample(const TransferOp& op, float x);
void applyTransferScalar(const TransferOp& op, float* row, int count);

// BT.1886 operations for a display of white level lw and black level lb (relative to 1).
TransferOp bt1886Display(double lw, double lb);
TransferOp bt1886AppendixDisplay(double lw, double lb);
TransferOp bt1886Inverse(double lw, double lb);

// HLG constants of ARIB STD-B67 / BT.2100.
inline constexpr float kHlgA = 0.17883277f;
inline constexpr float kHlgB = 0.28466892f;
inline constexpr float kHlgC = 0.55991073f;
// System gamma of the HLG reference display at its nominal 1000 cd/m².
inline constexpr double kHlgSystemGamma = 1.2;

}  // namespace transfer
