#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "synth/line_layout.h"
#include "synth/low_pass_filter.h"
#include "synth/picture.h"
#include "synth/secam_chroma.h"
#include "synth/standard_timing.h"

namespace tsr::synth {

// Where the picture sits in the stored frame: the sidecar's active window and active frame lines.
struct PictureWindow {
    int activeStart;
    int activeEnd;  // exclusive
    int firstActiveFrameLine;
    int lastActiveFrameLine;

    int width() const { return activeEnd - activeStart; }
    int height() const { return lastActiveFrameLine - firstActiveFrameLine + 1; }
};

// The R', G' and B' planes of one truth frame (window width x height floats each), or nulls.
struct TruthPlanes {
    float* r = nullptr;
    float* g = nullptr;
    float* b = nullptr;
};

// Encodes the fields of one capture line by line: sync, blanking, burst, the picture's luma and
// the quadrature-modulated colour differences, each band-limited as broadcast.
class FieldEncoder {
public:
    // `secam`, when given, encodes the chroma instead of the quadrature modulator and burst.
    FieldEncoder(const StandardTiming& timing, const PictureWindow& window, const Picture& picture,
                 SecamChroma* secam = nullptr);

    // Encodes the field at `sequenceField` of the colour sequence (0 is the first field of phase
    // ID 1); `firstSequenceField` is that of the capture's first field, which sets the picture's
    // clock. Writes fieldWidth x fieldHeight samples to `composite` (luma alone when `chroma` is
    // given; chroma is then centred on 32768) and this field's rows of the truth frame.
    void encode(int64_t sequenceField, int64_t firstSequenceField, double noiseSigma, std::mt19937& rng,
                uint16_t* composite, uint16_t* chroma, const TruthPlanes& truth);

private:
    // One line of the continuous signal: its make-up and what it shows.
    struct LineSource {
        LineLayout layout{};
        int spanStart = 0;  // picture samples [spanStart, spanEnd)
        int spanEnd = 0;
        int pictureRow = -1;  // row of the picture window, -1 outside it
        int fieldTime = 0;
        double vSwitch = 1.0;  // sign of V on this line (PAL family)
    };

    LineSource lineSource(int64_t globalLine, int64_t firstSequenceField) const;
    void fillLuma(const LineSource& line, double* row);
    void addSync(const LineSource& line, double* row, const double* earliest) const;
    void addChroma(const LineSource& line, int64_t globalLine, double* row);
    void addBurst(const LineSource& line, int64_t globalLine, double* row);
    void writeTruthRow(const LineSource& line, const TruthPlanes& truth) const;
    void carrier(int64_t globalLine, int first, int last);

    const StandardTiming& timing_;
    PictureWindow window_;
    const Picture& picture_;
    SecamChroma* secam_;
    LowPassFilter lumaFilter_;
    LowPassFilter wideFilter_;
    LowPassFilter narrowFilter_;
    int width_;
    int height_;
    int chromaMargin_;
    std::vector<double> baseband_;  // luma rows -1..height, one continuous signal
    std::vector<double> luma_;      // band-limited luma of rows 0..height-1
    std::vector<double> chroma_;    // chroma and burst of rows 0..height-1
    std::vector<Rgb> colours_;      // one row of the picture's window
    std::vector<double> wideIn_, narrowIn_, wideOut_, narrowOut_;  // colour differences with margins
    std::vector<LineSource> sources_;                              // lines of rows -1..height
    std::vector<double> sine_, cosine_;                            // carrier over one row
};

}  // namespace tsr::synth
