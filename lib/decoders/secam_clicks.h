#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "decoders/secam_ident.h"
#include "output/component_frame.h"

// FM clicks: where noise drives the carrier phasor through the origin, the discriminator
// throws a spike far outside the deviation limits and the envelope collapses. Both are found
// per row and the deviations under them replaced.
namespace tsr::decoders::secam {

struct ClickSettings {
    double level = 1.0;          // 0 .. 1; 0 turns the repair off
    double envelopeDipDb = 0.0;  // 0: automatic
    double overshoot = 0.0;      // 0: automatic
};

// Six times the median distance of the usable active porches from their own carrier.
double porchJitter(std::span<const LineMeasure> lines, LineRange active, double reference, const FieldIdent& ident);

// The thresholds a field uses: configured ones, else those the level and jitter give.
output::ClickThresholds clickThresholds(const ClickSettings& settings, double jitter);

// One field's deviation plane (width × height, row k carrying Dr when isDr[k]) repaired in
// place over the active lines, with `envelope` the plane of |z| and samples [scanStart, scanEnd)
// searched. Each repaired run is appended to `spans` at frame row 2k + fieldOffset.
void repairClicks(std::span<double> deviations, std::span<const double> envelope, int32_t width,
                  LineRange active, const std::vector<uint8_t>& isDr, int32_t scanStart, int32_t scanEnd,
                  const output::ClickThresholds& thresholds, int32_t fieldOffset, std::vector<double>& scratch,
                  std::vector<output::ClickSpan>& spans);

}  // namespace tsr::decoders::secam
