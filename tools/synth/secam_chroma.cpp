/*
 * Turns the colours of a line into frequency-modulated chroma and adds it to the caller's row.
 * addLine() has frequencyOf() fill deviation_, integrates that into the phase of a complex carrier
 * in buffer_, applies the field's clicks, runs the bell filter and adds the real part. buffer_
 * also serves as workspace for the pre-emphasis, so one object can work on only one line at a
 * time. beginField() replaces the click list and so belongs before the addLine() calls of its
 * field.
 */
#include "synth/secam_chroma.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "decoders/fftw_planner.h"

namespace tsr::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDrRest = 4406250.0, kDbRest = 4250000.0;
constexpr double kDrDeviation = 280000.0, kDbDeviation = 230000.0;
// The deviation limits (Hz) and the bottles' swing.
constexpr double kDrLowest = -506000.0, kDrHighest = 350000.0;
constexpr double kDbLowest = -350000.0, kDbHighest = 506000.0;
constexpr double kBottleSwing = 350000.0;
constexpr double kBellCentre = 4286000.0;
constexpr double kPreEmphasisCorner = 85000.0;
constexpr double kCarrierStartUs = 5.6;
constexpr double kCarrierEdgeUs = 0.5;
constexpr double kBottleRiseUs = 15.0;
constexpr double kBottleFallUs = 3.0;
constexpr int kClickLength = 20;  // samples of one click
constexpr int kClickMargin = 60;  // clicks stay this far inside the picture

// Luma weights; the colour differences follow from them.
double luma(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Raised-cosine step from 0 to 1, passing one half at from + length / 2. A zero length becomes a
// plain step without dividing by zero.
double ramp(double x, double from, double length) {
    if (x <= from) return 0.0;
    if (x >= from + length) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (x - from) / length);
}

// Signed frequency of FFT bin k of n at sample rate fs.
double binFrequency(int k, int n, double fs) { return (k < n / 2 ? k : k - n) * fs / n; }

// Takes line numbers counted from 1. The second range is the first moved on by 313 lines.
bool bottleLine(int lineInFrame) {
    return (lineInFrame >= 7 && lineInFrame <= 15) || (lineInFrame >= 320 && lineInFrame <= 328);
}

}  // namespace

// The transform length is a power of two with at least 256 spare samples on each side, where
// filter tails that wrap round can fall: a width of 1135 gives 2048 and a padding of 456. The
// initialisers build on one another, so the members' declaration order matters. `timing` is kept
// by reference and must outlive the object.
SecamChroma::SecamChroma(const StandardTiming& timing, const SecamOptions& options, uint32_t seed)
    : timing_(timing),
      options_(options),
      seed_(seed),
      lowPass_(timing.chromaWide, timing.sampleRate()),
      width_(timing.lineWidth()),
      size_(static_cast<int>(std::bit_ceil(static_cast<unsigned>(width_ + 512)))),
      padding_((size_ - width_) / 2),
      raw_(static_cast<size_t>(size_ + 2 * lowPass_.halfLength())),
      deviation_(size_),
      preEmphasis_(size_),
      bell_(size_) {
    const double fs = timing.sampleRate();
    for (int k = 0; k < size_; ++k) {
        const double f = binFrequency(k, size_, fs);
        // FFTW's transforms are unnormalised, so a forward and backward pass multiplies by size_;
        // both responses carry the division that cancels it.
        preEmphasis_[k] = std::complex<double>(1.0, f / kPreEmphasisCorner) /
                          std::complex<double>(1.0, f / (3.0 * kPreEmphasisCorner)) / static_cast<double>(size_);
        const double a = std::abs(f);
        // F is zero at the bell's centre, where the gain is 1, and grows in size on either side.
        // The max() avoids dividing by zero at bin 0, which gets no gain at all.
        const double F = a / kBellCentre - kBellCentre / std::max(a, 1.0);
        bell_[k] = k == 0 ? 0.0
                          : std::complex<double>(1.0, 16.0 * F) / std::complex<double>(1.0, 1.26 * F) /
                                static_cast<double>(size_);
    }
    buffer_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(static_cast<size_t>(size_)));
    auto* data = reinterpret_cast<fftw_complex*>(buffer_);
    // FFTW's planner is not thread-safe, unlike fftw_execute(). Both plans work in place on
    // buffer_, so it must stay allocated where it is while they exist.
    std::lock_guard lock(decoders::fftwPlannerMutex());
    forward_ = fftw_plan_dft_1d(size_, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    backward_ = fftw_plan_dft_1d(size_, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
}

SecamChroma::~SecamChroma() {
    // Destroying plans touches the planner's shared state too, hence the same lock.
    std::lock_guard lock(decoders::fftwPlannerMutex());
    fftw_destroy_plan(static_cast<fftw_plan>(forward_));
    fftw_destroy_plan(static_cast<fftw_plan>(backward_));
    fftw_free(buffer_);
}

// With an odd number of lines per frame, a given line of the frame swaps colour difference from
// one frame to the next.
bool SecamChroma::carriesDr(int64_t globalLine) const { return ((globalLine + (options_.drFirst ? 1 : 0)) & 1) != 0; }

void SecamChroma::beginField(int64_t sequenceField, int firstRow, int lastRow) {
    clicks_.clear();
    // Seeding from the field number makes a field's clicks independent of which fields came
    // before.
    std::mt19937 rng(seed_ * 2246822519u + static_cast<uint32_t>(sequenceField));
    std::uniform_int_distribution<int> row(firstRow, lastRow);
    // The margin exceeds a click's length, so the last possible click still ends 40 samples before
    // the active end.
    std::uniform_int_distribution<int> sample(timing_.tbcWindows.activeStart + kClickMargin,
                                              timing_.tbcWindows.activeEnd - kClickMargin);
    for (int i = 0; i < options_.clicksPerField; ++i) clicks_.emplace_back(row(rng), sample(rng));
}

// Runs the window through a frequency response; the result stays in buffer_.
void SecamChroma::filter(const std::vector<std::complex<double>>& response) {
    fftw_execute(static_cast<fftw_plan>(forward_));
    for (int k = 0; k < size_; ++k) buffer_[k] *= response[k];
    fftw_execute(static_cast<fftw_plan>(backward_));
}

// The pre-emphasised, limited colour difference D* over the window.
void SecamChroma::frequencyOf(int64_t globalLine, int spanStart, int spanEnd, std::span<const Rgb> colours) {
    const bool dr = carriesDr(globalLine);
    std::fill(deviation_.begin(), deviation_.end(), 0.0);
    if (!colours.empty()) {
        const int half = lowPass_.halfLength();
        std::fill(raw_.begin(), raw_.end(), 0.0);
        for (int h = spanStart; h < spanEnd; ++h) {
            const Rgb& c = colours[h - spanStart];
            // Pure red on a D'R line gives -1.902 * 0.701 = -1.333, and pure blue on a D'B line
            // +1.333. Samples outside the span stay zero, which is the rest frequency.
            raw_[h + padding_ + half] = dr ? -1.902 * (c.r - luma(c)) : 1.505 * (c.b - luma(c));
        }
        lowPass_.apply(raw_.data() + half, deviation_.data(), size_);
        for (int i = 0; i < size_; ++i) buffer_[i] = deviation_[i];
        filter(preEmphasis_);
        // The response at -f is the conjugate of that at f, so the imaginary part holds no useful
        // signal.
        for (int i = 0; i < size_; ++i) deviation_[i] = buffer_[i].real();
    } else {
        // A bottle line: the identification signal is inserted after pre-emphasis.
        const double spu = timing_.samplesPerUs();
        // Expressed in units of the line's deviation, 1.25 for D'R and about -1.52 for D'B,
        // because addLine() multiplies by it again. Both peaks equal the limits below, so clamping
        // leaves them whole.
        const double peak = dr ? kBottleSwing / kDrDeviation : -kBottleSwing / kDbDeviation;
        const double start = timing_.tbcWindows.activeStart, end = timing_.tbcWindows.activeEnd;
        for (int h = static_cast<int>(start); h < static_cast<int>(end); ++h) {
            const double rise = std::min(1.0, (h - start) / (kBottleRiseUs * spu));
            const double fall = std::min(1.0, (end - h) / (kBottleFallUs * spu));
            deviation_[h + padding_] = peak * std::min(rise, fall);
        }
    }
    // Limiting follows pre-emphasis because that boosts fast changes up to threefold, pushing
    // sharp colour edges past the permitted swing.
    const double low = dr ? kDrLowest / kDrDeviation : kDbLowest / kDbDeviation;
    const double high = dr ? kDrHighest / kDrDeviation : kDbHighest / kDbDeviation;
    for (double& d : deviation_) d = std::clamp(d, low, high);
}

void SecamChroma::addLine(int64_t globalLine, int fieldRow, int spanStart, int spanEnd,
                          std::span<const Rgb> colours, double* row) {
    const int lineInFrame = static_cast<int>(globalLine % timing_.linesPerFrame()) + 1;
    const bool bottle = options_.bottles && bottleLine(lineInFrame);
    // A line with neither picture nor bottle leaves `row` untouched.
    if (colours.empty() && !bottle) return;
    // An empty span selects the bottle signal, so a bottle takes precedence over picture on the
    // same line.
    frequencyOf(globalLine, spanStart, spanEnd, bottle ? std::span<const Rgb>() : colours);

    const bool dr = carriesDr(globalLine);
    const double rest = (dr ? kDrRest : kDbRest) + options_.carrierOffsetHz;
    const double deviation = dr ? kDrDeviation : kDbDeviation;
    const double spu = timing_.samplesPerUs();
    const int startSample = static_cast<int>(std::lround(kCarrierStartUs * spu));
    const bool secondField = lineInFrame > timing_.fieldHeight();
    const bool inverted = (globalLine % 3 == 2) != secondField;
    const Levels levels = timing_.levels();
    // 0.115 is half of the 23 % peak-to-peak figure, since this scales a carrier of unit peak.
    const double amplitude = 0.115 * (levels.white - levels.black);
    const double edge = kCarrierEdgeUs * spu;
    const double on = options_.porchCarrier || bottle ? startSample : spanStart;
    const double off = bottle ? timing_.tbcWindows.activeEnd : spanEnd;
    // The gated carrier passes the bell, so the transmitted spectrum follows it throughout.
    // Phase advances by the instantaneous frequency; the carrier starts each line at 0 or 180 degrees.
    const double step = kTwoPi / timing_.sampleRate();
    double phase = 0.0, startPhase = 0.0;
    for (int i = 0; i < size_; ++i) {
        const int h = i - padding_;
        // Noted before the phase advances, so it is the phase at this very sample.
        if (h == startSample) startPhase = phase;
        // Shifting each ramp back by half its length puts the half-amplitude points exactly on
        // `on` and `off`.
        buffer_[i] = std::polar(ramp(h, on - edge / 2, edge) * (1.0 - ramp(h, off - edge / 2, edge)), phase);
        phase += step * (rest + deviation * deviation_[i]);
    }
    // Cancels the phase gathered before the carrier's start. The bell filter is linear, so
    // applying this constant rotation and gain after it gives the same result as before it.
    const std::complex<double> align =
        amplitude * std::polar(1.0, (inverted ? std::numbers::pi : 0.0) - startPhase);
    // A click as the receiver's discriminator sees it once its anti-bell has undone the bell: for
    // a moment noise outweighs the carrier and the sum swings once round the origin, close to it,
    // so the phase slips by a whole turn.
    for (const auto& [clickRow, at] : clicks_) {
        if (clickRow != fieldRow || colours.empty()) continue;
        // The parity of the click's position decides which way the phase slips.
        const double turn = (at % 2 == 0) ? 1.0 : -1.0;
        for (int i = 0; i < kClickLength; ++i) {
            const double t = std::numbers::pi * (i + 0.5) / kClickLength;
            const double w = std::sin(t) * std::sin(t);
            // The factor starts near 1, passes -0.5 halfway and returns near 1, with the imaginary
            // part changing sign in between: one full loop that joins the undisturbed carrier
            // smoothly.
            buffer_[at + padding_ + i] *= std::complex<double>(1.0 - 1.5 * w, turn * 0.5 * std::sin(2.0 * t));
        }
    }
    filter(bell_);

    // Only the line's own samples are taken; the padding is dropped.
    for (int h = 0; h < width_; ++h) row[h] += (align * buffer_[h + padding_]).real();
}

}  // namespace tsr::synth
