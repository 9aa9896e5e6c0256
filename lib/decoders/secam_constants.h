#pragma once

// The SECAM colour system's fixed numbers (Hz unless stated).
namespace tsr::decoders::secam {

inline constexpr double kDbRest = 4250000.0;
inline constexpr double kDrRest = 4406250.0;
inline constexpr double kCentre = 4328125.0;  // midway between the two rest frequencies
inline constexpr double kDbDeviation = 230000.0;
inline constexpr double kDrDeviation = 280000.0;
inline constexpr double kDbLow = -350000.0, kDbHigh = 506000.0;
inline constexpr double kDrLow = -506000.0, kDrHigh = 350000.0;
inline constexpr double kBellCentre = 4286000.0;
inline constexpr double kDbScale = 1.505;
inline constexpr double kDrScale = -1.902;

// Lowest and highest normalised deviation of a component.
inline constexpr double lowLimit(bool dr) { return dr ? kDrLow / kDrDeviation : kDbLow / kDbDeviation; }
inline constexpr double highLimit(bool dr) { return dr ? kDrHigh / kDrDeviation : kDbHigh / kDbDeviation; }

}  // namespace tsr::decoders::secam
