/*
 * Builds one field of a video signal in double precision and rounds it to 16-bit samples at the
 * very end. encode walks the field's lines: lineSource works out what each line carries, then
 * fillLuma, the chroma step and writeTruthRow run in that order because the later two read the
 * colours fillLuma leaves in colours_. Sync is subtracted once the luma rows are filled, and the
 * luma is then filtered across row borders. Chroma and burst gather in a buffer of their own until
 * the output loop. The scratch buffers are members, so one object can encode only one field at a
 * time.
 */
#include "synth/field_encoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tsr::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Luma weights and colour-difference scales the library's decoders invert by default.
constexpr double kR = 0.299;
// Blue's weight fixes green's as the remainder, 0.587, so the three sum to 1: a grey has a luma
// equal to its own level and colour differences of zero, apart from rounding.
constexpr double kB = 0.114;
constexpr double kG = 1.0 - kR - kB;
constexpr double kUScale = 0.49211104112248355;
constexpr double kVScale = 0.8772832199381787;
// NTSC's I and Q axes lie 33 degrees from V and U.
const double kSin33 = std::sin(33.0 * std::numbers::pi / 180.0);
const double kCos33 = std::cos(33.0 * std::numbers::pi / 180.0);

// Chroma is faded out over this many samples outside the picture, so that the filters' tails
// never reach the burst.
constexpr int kChromaGate = 8;
// The burst envelope rises and falls in about 300 ns (10% to 90%).
constexpr double kBurstEdgeUs = 0.5;

double luma(const Rgb& c) { return kR * c.r + kG * c.g + kB * c.b; }

// Raised-cosine ramp: 0 at or before `from`, 1 at or after `from + length`.
double ramp(double x, double from, double length) {
    // With a length of 0 these two tests cover every x, so the ramp becomes a step and the
    // division below is not reached. Halfway along, as in ramp(4, 0, 8), the result is 0.5.
    if (x <= from) return 0.0;
    if (x >= from + length) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (x - from) / length);
}

// Rounds first and clamps second, so noise or overshoot saturates instead of wrapping: -3.2 gives
// 0 and 70000 gives 65535.
uint16_t toSample(double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L)); }

}  // namespace

// The timing and picture are held by reference and secam as a plain pointer, so all three must
// outlive the encoder. Initialisers depend on earlier members (the margin on the filters, chroma_
// on luma_), so the declaration order in the class matters. The margin is the longer filter's half
// length plus the gate, which keeps filter reads inside the buffers even when the gate reaches the
// row's edge.
FieldEncoder::FieldEncoder(const StandardTiming& timing, const PictureWindow& window, const Picture& picture,
                           SecamChroma* secam)
    : timing_(timing),
      window_(window),
      picture_(picture),
      secam_(secam),
      lumaFilter_(timing.luma, timing.sampleRate()),
      wideFilter_(timing.chromaWide, timing.sampleRate()),
      narrowFilter_(timing.chromaNarrow, timing.sampleRate()),
      width_(timing.lineWidth()),
      height_(timing.fieldHeight()),
      chromaMargin_(std::max(wideFilter_.halfLength(), narrowFilter_.halfLength()) + kChromaGate),
      baseband_(static_cast<size_t>(height_ + 2) * width_),
      luma_(static_cast<size_t>(height_) * width_),
      chroma_(luma_.size()),
      colours_(window.width()),
      wideIn_(width_ + 2 * chromaMargin_),
      narrowIn_(wideIn_.size()),
      wideOut_(wideIn_.size()),
      narrowOut_(wideIn_.size()),
      sources_(height_ + 2),
      sine_(width_),
      cosine_(width_) {}

// Describes any line of the endless signal, counted from 0 at the start of the colour sequence.
// Negative lines are valid, because the first field also needs the line before it.
FieldEncoder::LineSource FieldEncoder::lineSource(int64_t globalLine, int64_t firstSequenceField) const {
    const int64_t lines = timing_.linesPerFrame();
    // Floor division, since plain division truncates towards zero: with 625 lines, line -1 gives
    // frame -1 and lineInFrame 624, the last line of the frame before.
    const int64_t frame = globalLine >= 0 ? globalLine / lines : -((-globalLine + lines - 1) / lines);
    const int lineInFrame = static_cast<int>(globalLine - frame * lines);  // 0-based
    // The first field owns frame lines 1..fieldHeight, the second the rest.
    const bool second = lineInFrame >= height_;
    const int64_t owner = 2 * frame + (second ? 1 : 0);
    const int fieldRow = second ? lineInFrame - height_ : lineInFrame;

    LineSource line;
    // The layout wants a 1-based line. Before the sequence starts the remainder is negative, for
    // example -1, which the 625-line layout wraps to phase 3.
    line.layout = lineLayout(timing_, lineInFrame + 1, static_cast<int>(owner % timing_.phaseIdPeriod));
    // Counted from the line's owning field, so a neighbouring line from the previous field shows
    // the picture one field earlier.
    line.fieldTime = static_cast<int>(owner - firstSequenceField);
    // The sign follows the running line count, not the line in the frame, so with an odd number of
    // lines a given frame line changes sign from one frame to the next.
    line.vSwitch = (globalLine % 2 == 0) ? 1.0 : -1.0;

    // Interlace: the first field fills the even 0-based frame rows and the second the odd ones, so
    // row 10 of the second field is frame row 21. Lines without picture return early with
    // pictureRow at -1, which the later steps test.
    const int frameRow = 2 * fieldRow + (second ? 1 : 0);
    if (line.layout.picture == PictureSpan::None || frameRow < window_.firstActiveFrameLine ||
        frameRow > window_.lastActiveFrameLine)
        return line;
    line.pictureRow = frameRow - window_.firstActiveFrameLine;
    // Picture only where the standard's line carries it: a wider window shows blanking at its
    // edges, as the same signal would in any capture.
    const double halfLine = width_ / 2.0;
    line.spanStart = std::max(window_.activeStart, timing_.tbcWindows.activeStart);
    line.spanEnd = std::min(window_.activeEnd, timing_.tbcWindows.activeEnd);
    if (line.layout.picture == PictureSpan::FirstHalf) {
        const int end = static_cast<int>(std::lround(halfLine - timing_.frontPorchUs * timing_.samplesPerUs()));
        line.spanEnd = std::min(line.spanEnd, end);
    }
    // Rounds up so that no sample before the middle shows picture: a width of 1135 has its middle
    // at 567.5 and starts at 568.
    if (line.layout.picture == PictureSpan::SecondHalf)
        line.spanStart = std::max(line.spanStart, static_cast<int>(std::ceil(halfLine)));
    return line;
}

// Blanking with the picture's luma; its edge colours fade into blanking just outside it.
void FieldEncoder::fillLuma(const LineSource& line, double* row) {
    const Levels levels = timing_.levels();
    std::fill(row, row + width_, levels.blanking);
    if (line.pictureRow < 0) return;
    picture_.row(line.pictureRow, line.fieldTime, colours_);
    const double edge = timing_.edgeUs * timing_.samplesPerUs();
    const double range = levels.white - levels.black;
    const int fade = static_cast<int>(std::ceil(edge));
    const int first = std::max(0, line.spanStart - fade), last = std::min(width_, line.spanEnd + fade);
    for (int h = first; h < last; ++h) {
        // Clamping repeats the first or last picture colour through the fades and keeps the index
        // inside colours_.
        const Rgb& c = colours_[std::clamp(h, line.spanStart, line.spanEnd - 1) - window_.activeStart];
        const double weight = ramp(h, line.spanStart - edge, edge) * (1.0 - ramp(h, line.spanEnd - 1, edge));
        // Adds the weighted distance from blanking, so weight 0 leaves blanking and weight 1 gives
        // the exact picture level.
        row[h] += weight * (levels.black + range * luma(c) - levels.blanking);
    }
}

// Sync pulses with edges centred on their start and end, so that 0H sits at half amplitude; the
// leading edge begins in the previous row, as far back as `earliest` allows.
void FieldEncoder::addSync(const LineSource& line, double* row, const double* earliest) const {
    const Levels levels = timing_.levels();
    const double spu = timing_.samplesPerUs();
    const double edge = timing_.edgeUs * spu;
    const auto pulseWidth = [&](Pulse pulse) {
        switch (pulse) {
            case Pulse::HSync: return timing_.hsyncUs * spu;
            case Pulse::Equalising: return timing_.equalisingUs * spu;
            case Pulse::Broad: return timing_.broadUs * spu;
            case Pulse::None: break;
        }
        return 0.0;
    };
    const auto addPulse = [&](double start, Pulse pulse) {
        if (pulse == Pulse::None) return;
        const double end = start + pulseWidth(pulse);
        // The leading edge starts at a negative index, in the row before. For the buffer's first
        // row the limit is 0, which cuts the edge off there instead of writing ahead of the
        // buffer.
        const int first = std::max(static_cast<int>(earliest - row), static_cast<int>(std::floor(start - edge / 2)));
        const int last = static_cast<int>(std::ceil(end + edge / 2));
        for (int h = first; h <= last; ++h)
            row[h] -= (levels.blanking - levels.sync) * ramp(h, start - edge / 2, edge) *
                      (1.0 - ramp(h, end - edge / 2, edge));
    };
    addPulse(0.0, line.layout.atStart);
    addPulse(width_ / 2.0, line.layout.atHalf);
}

void FieldEncoder::carrier(int64_t globalLine, int first, int last) {
    const double cps = cyclesPerSample(timing_);
    // The phase is computed afresh for each line and then advanced by rotation, so rounding errors
    // do not build up from line to line. Only [first, last) of the shared sine and cosine is
    // refreshed, so callers must read within the range they asked for.
    std::complex<double> z = std::polar(1.0, kTwoPi * (lineStartPhaseCycles(timing_, globalLine) + cps * first));
    const std::complex<double> step = std::polar(1.0, kTwoPi * cps);
    for (int h = first; h < last; ++h) {
        sine_[h] = z.imag();
        cosine_[h] = z.real();
        z *= step;
    }
}

// Uses the colours fillLuma left for this line.
void FieldEncoder::addChroma(const LineSource& line, int64_t globalLine, double* row) {
    if (line.pictureRow < 0) return;
    const int m = chromaMargin_;
    std::fill(wideIn_.begin(), wideIn_.end(), 0.0);
    std::fill(narrowIn_.begin(), narrowIn_.end(), 0.0);
    for (int h = line.spanStart; h < line.spanEnd; ++h) {
        const Rgb& c = colours_[h - window_.activeStart];
        const double y = luma(c);
        // Bar yellow (0.75, 0.75, 0) has y = 0.6645, giving u of about -0.327 and v of about
        // 0.075.
        const double u = kUScale * (c.b - y);
        const double v = kVScale * (c.r - y);
        if (timing_.palFamily) {
            wideIn_[h + m] = u;
            narrowIn_[h + m] = v;
        } else {
            wideIn_[h + m] = kCos33 * v - kSin33 * u;  // I
            narrowIn_[h + m] = kCos33 * u + kSin33 * v;  // Q
        }
    }
    const int first = std::max(0, line.spanStart - kChromaGate);
    const int last = std::min(width_, line.spanEnd + kChromaGate);
    const int count = last - first;
    // Starts m samples into the padded buffers, which leaves the filter zeros to read on both
    // sides of the row.
    wideFilter_.apply(&wideIn_[first + m], &wideOut_[first + m], count);
    narrowFilter_.apply(&narrowIn_[first + m], &narrowOut_[first + m], count);
    carrier(globalLine, first, last);

    const Levels levels = timing_.levels();
    const double range = levels.white - levels.black;
    const double vSign = timing_.palFamily ? line.vSwitch : 1.0;
    for (int h = first; h < last; ++h) {
        const double gate = ramp(h, line.spanStart - kChromaGate, kChromaGate) *
                            (1.0 - ramp(h, line.spanEnd, kChromaGate));
        double u = wideOut_[h + m], v = narrowOut_[h + m];
        if (!timing_.palFamily) {
            const double i = u, q = v;
            u = kCos33 * q - kSin33 * i;
            v = kCos33 * i + kSin33 * q;
        }
        row[h] += gate * range * (u * sine_[h] + vSign * v * cosine_[h]);
    }
}

// The burst is the colour at 180 degrees (NTSC) or at +135 degrees before the V-switch (PAL).
void FieldEncoder::addBurst(const LineSource& line, int64_t globalLine, double* row) {
    if (!line.layout.burst) return;
    const double start = timing_.preset->burstStartFromZeroH;
    const double end = start + timing_.preset->burstLength;
    const double edge = kBurstEdgeUs * timing_.samplesPerUs();
    const int first = static_cast<int>(std::floor(start - edge / 2));
    const int last = static_cast<int>(std::ceil(end + edge / 2)) + 1;
    carrier(globalLine, first, last);
    const double amplitude = timing_.burstAmplitude * (timing_.levels().white - timing_.levels().blanking);
    const double diagonal = std::sqrt(0.5);
    for (int h = first; h < last; ++h) {
        const double envelope = ramp(h, start - edge / 2, edge) * (1.0 - ramp(h, end - edge / 2, edge));
        // In PAL the V part follows the line's switch while the U part stays negative, so the
        // burst swings between +135 and -135 degrees.
        const double wave = timing_.palFamily ? diagonal * (line.vSwitch * cosine_[h] - sine_[h]) : -sine_[h];
        row[h] += amplitude * envelope * wave;
    }
}

void FieldEncoder::writeTruthRow(const LineSource& line, const TruthPlanes& truth) const {
    if (line.pictureRow < 0 || !truth.r) return;
    const Levels levels = timing_.levels();
    // Blanking on the scale where black is 0 and white is 1; it is negative if black sits above
    // blanking. With levels 0, 7.5 and 100 it is about -0.081.
    const auto blank = static_cast<float>((levels.blanking - levels.black) / (levels.white - levels.black));
    const size_t offset = static_cast<size_t>(line.pictureRow) * window_.width();
    for (int x = 0; x < window_.width(); ++x) {
        const int h = x + window_.activeStart;
        const bool shown = h >= line.spanStart && h < line.spanEnd;
        truth.r[offset + x] = shown ? colours_[x].r : blank;
        truth.g[offset + x] = shown ? colours_[x].g : blank;
        truth.b[offset + x] = shown ? colours_[x].b : blank;
    }
}

void FieldEncoder::encode(int64_t sequenceField, int64_t firstSequenceField, double noiseSigma,
                          std::mt19937& rng, uint16_t* composite, uint16_t* chroma, const TruthPlanes& truth) {
    const int64_t lines = timing_.linesPerFrame();
    const int64_t firstLine = (sequenceField / 2) * lines + (sequenceField % 2 ? height_ : 0);

    // Luma of the field plus one line either side, filtered as one continuous signal; chroma and
    // burst row by row.
    std::fill(chroma_.begin(), chroma_.end(), 0.0);
    // The extra rows -1 and height_ get luma and sync only. They give the filter real neighbours,
    // and the last one supplies the sync edge that begins in the field's final row.
    for (int r = -1; r <= height_; ++r) {
        const int64_t globalLine = firstLine + r;
        const LineSource line = lineSource(globalLine, firstSequenceField);
        fillLuma(line, &baseband_[static_cast<size_t>(r + 1) * width_]);
        sources_[r + 1] = line;
        if (r < 0 || r == height_) continue;
        double* row = &chroma_[static_cast<size_t>(r) * width_];
        if (secam_) {
            const bool shown = line.pictureRow >= 0;
            secam_->addLine(globalLine, r, line.spanStart, line.spanEnd,
                            shown ? std::span<const Rgb>(colours_).subspan(line.spanStart - window_.activeStart,
                                                                         line.spanEnd - line.spanStart)
                                  : std::span<const Rgb>(),
                            row);
        } else {
            addChroma(line, globalLine, row);
            addBurst(line, globalLine, row);
        }
        if (line.fieldTime + firstSequenceField == sequenceField) writeTruthRow(line, truth);
    }
    for (int r = -1; r <= height_; ++r)
        addSync(sources_[r + 1], &baseband_[static_cast<size_t>(r + 1) * width_], baseband_.data());
    // Reads half a filter length before and after the field, so that length must not exceed one
    // row.
    lumaFilter_.apply(&baseband_[width_], luma_.data(), height_ * width_);

    const size_t count = static_cast<size_t>(height_) * width_;
    // The distribution needs a positive deviation, so 1.0 stands in when noise is off; noisy then
    // returns its input and draws nothing from rng.
    std::normal_distribution<double> noise(0.0, noiseSigma > 0.0 ? noiseSigma : 1.0);
    const auto noisy = [&](double v) { return noiseSigma > 0.0 ? v + noise(rng) : v; };
    if (chroma) {
        for (size_t i = 0; i < count; ++i) {
            composite[i] = toSample(noisy(luma_[i]));
            chroma[i] = toSample(noisy(32768.0 + chroma_[i]));
        }
    } else {
        for (size_t i = 0; i < count; ++i) composite[i] = toSample(noisy(luma_[i] + chroma_[i]));
    }
}

}  // namespace tsr::synth
