/*
 * Checks the video parameters a capture declares against what its system can be and describes the
 * first bound they break. Geometry is tested first, then the sample rate, then the levels; a check
 * that passes returns an empty optional, so the first text found ends the chain. The nominal
 * figures come from the system's lattice preset, widened by the constants in the header.
 */
#include "capture/capture_bounds.h"

#include <cmath>
#include <sstream>

#include "capture/video_standard_codes.h"

namespace tsr::capture {
namespace {

using metadata::VideoSystem;

struct Range {
    double low;
    double high;
    // Both ends are accepted. A NaN fails both comparisons and so never holds.
    bool holds(double value) const { return value >= low && value <= high; }
};

// Ten significant digits print a rate such as 17734475 in full, where the stream's default of six
// would give 1.77345e+07.
std::string number(double value, int precision = 10) {
    std::ostringstream text;
    text.precision(precision);
    text << value;
    return text.str();
}

std::string rangeText(const Range& range, const char* unit) {
    // Rounded for the message only; the check itself uses the exact bounds.
    return number(std::round(range.low)) + " to " + number(std::round(range.high)) + unit;
}

const char* systemName(VideoSystem system) { return metadata::videoSystemDefaults(system).name; }

bool is625Lines(VideoSystem system) { return system == VideoSystem::PAL || system == VideoSystem::SECAM; }

// SECAM captures sit on the PAL lattice, but a capture tool may state SECAM's own subcarrier.
Range sampleRateRange(VideoSystem system) {
    const double lattice = 4.0 * latticePreset(system).fsc;
    const double own = 4.0 * metadata::videoSystemDefaults(system).fSC;
    // The tolerance is added outside the two rates, and everything between them is accepted as
    // well: rates of 100 and 110 would give 99 to 111.1.
    return {std::min(lattice, own) * (1.0 - kSampleRateTolerance), std::max(lattice, own) * (1.0 + kSampleRateTolerance)};
}

std::optional<std::string> sampleRateProblem(const metadata::VideoParameters& p) {
    // -1 is "not stated"; the decoders that need the rate refuse such a capture themselves.
    if (p.sampleRate == -1.0) return std::nullopt;
    const Range range = sampleRateRange(p.system);
    if (range.holds(p.sampleRate)) return std::nullopt;
    return "sampleRate " + number(p.sampleRate) + " Hz is not a 4fsc rate of " + systemName(p.system) +
           " (accepted " + rangeText(range, " Hz") + ")";
}

std::optional<std::string> geometryProblem(const metadata::VideoParameters& p) {
    const format::VideoStandardPreset& lattice = latticePreset(p.system);
    const int32_t nominalWidth = format::rowWidth(lattice);
    const int32_t nominalHeight = format::fieldRows(lattice);
    // The lower bound refuses zero and negative widths, so a field length computed from accepted
    // parameters is positive.
    const Range width{1.0, double(nominalWidth) * kFieldSizeFactor};
    if (!width.holds(p.fieldWidth))
        return "fieldWidth " + std::to_string(p.fieldWidth) + " is outside " + rangeText(width, " samples") +
               " (at most " + std::to_string(kFieldSizeFactor) + " times the nominal " + std::to_string(nominalWidth) +
               " of " + systemName(p.system) + ")";
    // A 525-line system on fields taller than the split is a 625-line capture mislabelled.
    const Range height{1.0, is625Lines(p.system) ? double(nominalHeight) * kFieldSizeFactor : kLineStandardSplit};
    // With nominally 313 rows, a 625-line system accepts 1 to 626, while the others stop at 288,
    // so a 313-row field declared as NTSC is refused.
    if (!height.holds(p.fieldHeight))
        return "fieldHeight " + std::to_string(p.fieldHeight) + " does not suit " + systemName(p.system) +
               " (accepted " + rangeText(height, " lines") + "; its fields have nominally " +
               std::to_string(nominalHeight) + ")";
    return std::nullopt;
}

std::optional<std::string> levelProblem(const char* name, int32_t value, bool mayBeAbsent) {
    // Only -1 stands for an absent level, and only where the caller allows it; other negative
    // values are refused either way.
    if ((mayBeAbsent && value == -1) || (value >= 0 && value <= 65535)) return std::nullopt;
    return std::string(name) + " " + std::to_string(value) + " is outside 0 to 65535" +
           (mayBeAbsent ? " (or -1, not stated)" : "");
}

std::optional<std::string> levelsProblem(const metadata::VideoParameters& p) {
    if (auto problem = levelProblem("black16bIre", p.black16bIre, false)) return problem;
    if (auto problem = levelProblem("white16bIre", p.white16bIre, false)) return problem;
    // The SQLite form may leave blanking unstated.
    if (auto problem = levelProblem("blanking16bIre", p.blanking16bIre, true)) return problem;
    // Equal levels are refused too, since they leave no span between black and white.
    if (p.black16bIre >= p.white16bIre)
        return "black16bIre " + std::to_string(p.black16bIre) + " is not below white16bIre " +
               std::to_string(p.white16bIre);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> captureBoundsProblem(const metadata::VideoParameters& params) {
    if (auto problem = geometryProblem(params)) return problem;
    if (auto problem = sampleRateProblem(params)) return problem;
    return levelsProblem(params);
}

}  // namespace tsr::capture
