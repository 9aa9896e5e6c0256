#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "decoders/secam_ident.h"
#include "output/component_frame.h"

// FM clicks: where noise drives the carrier phasor through the origin, the discriminator
// throws a spike far outside the deviation limits and the envelope collapses. A run of samples
// showing both, with the carrier present on either side, is a click; the deviations under it and
// under its band-limited wings are replaced.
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

// Where a row is searched, samples [start, end), and how far a click's wings reach either side of
// the samples that mark it.
struct ClickScan {
    int32_t start = 0;
    int32_t end = 0;
    int32_t widening = 0;
};

// Working storage of repairClicks, kept between fields.
struct ClickScratch {
    std::vector<double> envelope;  // one row's, sorted in part
    std::vector<double> levels;    // each active row's median envelope
};

// One field's deviation plane (width × height, row k carrying Dr when isDr[k]) repaired in
// place over the active lines, with `envelope` the plane of |z|. Each repaired run, widened,
// is appended to `spans` at frame row 2k + fieldOffset. Rows whose median envelope is under a
// quarter of the active rows' median carry no carrier, hence no clicks, and are left alone.
void repairClicks(std::span<double> deviations, std::span<const double> envelope, int32_t width,
                  LineRange active, const std::vector<uint8_t>& isDr, const ClickScan& scan,
                  const output::ClickThresholds& thresholds, int32_t fieldOffset, ClickScratch& scratch,
                  std::vector<output::ClickSpan>& spans);

}  // namespace tsr::decoders::secam
