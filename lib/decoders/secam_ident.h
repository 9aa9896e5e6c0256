#pragma once
#include <cstdint>
#include <span>

#include "metadata/core.h"

// Which field lines carry Db and which Dr. A row carries Dr when (field line + lattice parity)
// is odd; each method below measures the parity of one field.
namespace tsr::decoders::secam {

enum class IdentMode : int32_t { Auto = 0, Porch = 1, Bottles = 2, Manual = 3 };
enum class IdentMethod : int32_t { Porch = 0, Bottles = 1, LineMedian = 2, Manual = 3 };

// The identification of one field.
struct FieldIdent {
    double dbCarrier = 0.0;  // Hz
    double drCarrier = 0.0;  // Hz
    int32_t parity = 0;
    double confidence = 0.0;  // 0 .. 1
    int32_t method = 0;       // an IdentMethod
};

// What the porch window of one field line shows.
struct LineMeasure {
    double porchFrequency = 0.0;  // median instantaneous frequency, Hz
    double meanFrequency = 0.0;   // mean instantaneous frequency, Hz
    double envelope = 0.0;        // mean |z|
};

// Field lines [first, end) whose frame rows lie in the active frame lines.
struct LineRange {
    int32_t first = 0;
    int32_t end = 0;
};

struct Vote {
    int32_t parity = 0;
    double confidence = 0.0;
    int32_t voters = 0;
};

struct CarrierPair {
    double lo = 0.0;
    double hi = 0.0;
    bool valid = false;
};

LineRange activeFieldLines(const metadata::VideoParameters& p, bool firstField, int32_t height);

// The median porch envelope of the active lines; 0 without any.
double referenceEnvelope(std::span<const LineMeasure> lines, LineRange active);
bool usablePorch(const LineMeasure& line, double reference);

// The quartiles of the usable porch frequencies, valid when 90 kHz < hi - lo < 230 kHz.
CarrierPair measureCarrierPair(std::span<const LineMeasure> lines, double reference);

// Porch: active lines with a usable porch, high above the carriers' midpoint.
Vote porchVote(std::span<const LineMeasure> lines, LineRange active, double reference, double midpoint);
// Bottles: field lines 5 .. 15 whose porch window carries at least half the reference envelope.
Vote bottleVote(std::span<const LineMeasure> lines, double reference, double midpoint);
bool bottlesValid(const Vote& vote);
// Line median: active lines with 30 % of the reference, split at their median mean frequency.
Vote lineMedianVote(std::span<const LineMeasure> lines, LineRange active, double reference);

// Manual mode's parity for the field with sequence number seqNo.
int32_t manualAnchorForField(int32_t manualOrder, int32_t firstActiveFrameLine, int32_t seqNo);

// Picks the field's parity, confidence and method by mode, logging the fallbacks.
void chooseIdentity(IdentMode mode, const Vote& porch, const Vote& bottles, const Vote& median,
                    int32_t manualParity, FieldIdent& ident);

}  // namespace tsr::decoders::secam
