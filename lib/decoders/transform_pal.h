#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <fftw3.h>

#include "decoders/source_field.h"
#include "metadata/core.h"
#include "output/color_conversion.h"
#include "output/component_frame.h"

namespace tsr::decoders::palcolour {

// The field lines whose frame lines 2·line + parity lie in the active frame lines (parity 0 for a
// first field, 1 for a second), inclusive.
struct FieldLines {
    int32_t first;
    int32_t last;
};
FieldLines activeFieldLines(const metadata::VideoParameters& videoParameters, int32_t parity);

// Reads whitespace-separated decimal numbers into thresholds, keeping the first `count`. False,
// with the file and the problem through the failure log, when the file cannot be read, holds
// something that is not a finite number, or holds fewer than `count` numbers.
bool readTransformThresholds(const std::string& path, int32_t count, std::vector<double>& thresholds);

// Frequency-domain PAL chroma separation. Windowed, half-overlapping tiles of the composite signal
// are Fourier transformed; in the chroma band each bin is compared with its mirror image about the
// subcarrier, which PAL chroma matches and luma generally does not. Pairs whose magnitudes differ
// by more than the threshold are dropped; the rest, transformed back and overlap-added, is the
// chroma signal of each field.
//
// Only the band around the subcarrier survives the filter, so the tile transform is done
// separably: a real transform of each tile row, then a complex transform over lines (and fields)
// of the band columns alone, and back the same way for the rows that are written.
class TransformPal {
public:
    virtual ~TransformPal();
    TransformPal(const TransformPal&) = delete;
    TransformPal& operator=(const TransformPal&) = delete;

    // Fails (through the failure log) when a non-empty thresholds list is shorter than the table.
    bool updateConfiguration(const metadata::VideoParameters& videoParameters, double threshold,
                             const std::vector<double>& thresholds, const color::ColorConversion& colorConversion);

    // Writes one chroma array per field of [startIndex, endIndex) into outputs, laid out like the
    // field's samples and valid until the next call. Fields outside the vector read as black.
    void filterFields(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<const double*>& outputs);

    // Diagnostic: draws, into every frame, the outline of the tile at frame position (x, y) and the
    // magnitudes of its band spectrum before and after the filter.
    void overlayFFT(int32_t positionX, int32_t positionY, const std::vector<SourceField>& inputFields,
                    int32_t startIndex, int32_t endIndex, std::vector<output::ComponentFrame>& componentFrames);
    void overlayFFTFrame(int32_t positionX, int32_t positionY, const std::vector<SourceField>& inputFields,
                         int32_t fieldIndex, output::ComponentFrame& componentFrame);

    int32_t getThresholdsSize() const { return thresholdsSize_; }
    virtual int32_t getLookBehind() const = 0;
    virtual int32_t getLookAhead() const = 0;

protected:
    // A tile of `depth` fields × `height` lines × `width` samples. Its spectrum is mirrored about
    // the subcarrier bin (width / 4, mirrorLine / 2, mirrorField / 2).
    TransformPal(int32_t width, int32_t height, int32_t depth, int32_t mirrorLine, int32_t mirrorField);

    // Where a tile lies: first field index, first line (field line for 2-D tiles, frame line for
    // 3-D tiles) and first sample.
    struct TileOrigin {
        int32_t field;
        int32_t line;
        int32_t sample;
    };

    virtual void filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) = 0;
    // Transforms the rows of one tile (loadRow / clearRow for every row).
    virtual void loadTile(const std::vector<SourceField>& inputFields, TileOrigin origin) = 0;
    // The tile holding frame position (x, y) of the frame whose first field is fieldIndex, and
    // where that tile lies in the frame (rows and columns of the outline).
    virtual TileOrigin tileAt(int32_t fieldIndex, int32_t x, int32_t y) const = 0;
    virtual void tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const = 0;

    // Field line `line` of fields[index] when it exists and is whole, else null.
    const uint16_t* fieldLine(const std::vector<SourceField>& inputFields, int32_t index, int32_t line) const;
    // Transforms one tile row: the line's samples from `sample` on (black beyond the line ends),
    // weighted by `weight` and the window across the row. Row r is field z, line y: r = z·height + y.
    void loadRow(int32_t row, const uint16_t* line, int32_t sample, double weight);
    // A row without data: all black, which leaves nothing in the band.
    void clearRow(int32_t row);
    // Band transform, threshold filter and inverse band transform of the loaded tile.
    void filterTile();
    // Overlap-adds one filtered row into a chroma line from `sample` on, inside the active window.
    void addRow(int32_t row, double* line, int32_t sample);

    // The start of the tile holding `position` on a grid of tiles starting at `firstStart`.
    static int32_t tileStart(int32_t position, int32_t firstStart, int32_t step);
    // Hann window with half-sample offset over n points.
    static std::vector<double> window(int32_t n);

    const int32_t width_;
    const int32_t height_;
    const int32_t depth_;
    const int32_t xComplex_;   // complex columns of a row transform
    const int32_t bandFirst_;  // first band column
    const int32_t bandCount_;  // band columns, symmetric about the subcarrier
    const int32_t mirrorLine_;
    const int32_t mirrorField_;
    const int32_t thresholdsSize_;
    const std::vector<double> windowSamples_;
    const std::vector<double> windowLines_;
    const std::vector<double> windowFields_;

    bool configured_ = false;
    metadata::VideoParameters videoParameters_;
    color::ColorConversion colorConversion_{};
    std::vector<double> thresholds_;  // squared
    std::vector<std::vector<double>> outputs_;

private:
    void release();
    void forwardBand();
    void applyThresholds();
    void drawSpectra(output::ComponentFrame& frame, int32_t x, int32_t y) const;

    double* rowReal_ = nullptr;
    fftw_complex* rowComplex_ = nullptr;
    fftw_complex* spectrum_ = nullptr;  // band columns of every tile row, forward
    fftw_complex* filtered_ = nullptr;  // the same after the filter, then inverse
    fftw_plan rowForward_ = nullptr;
    fftw_plan rowInverse_ = nullptr;
    fftw_plan bandForward_ = nullptr;
    fftw_plan bandInverse_ = nullptr;
};

}  // namespace tsr::decoders::palcolour
