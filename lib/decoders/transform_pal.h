#pragma once
#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fftw3.h>

#include "decoders/source_field.h"
#include "decoders/transform_pal_stash.h"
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
// Only the band around the subcarrier survives, so the tile transform is done separably and
// shared between tiles: each line is cut into the tiles' windowed row segments and transformed
// once, keeping the band columns; a tile gathers its rows' band columns, weighted by the line and
// field windows, and transforms them over lines (and fields). After the filter and the inverse
// band transform, each row's columns are summed over the tiles that share the row segment, and
// every segment is transformed back and overlap-added once.
//
// Tiles of interlaced fields hold data only on alternate lines of each field (a checkerboard over
// fields and lines), so their spectrum repeats itself shifted by half the fields and half the
// lines. Such tiles are transformed over the data lines alone and filtered on one half of the
// spectrum; each kept bin stands for itself and its repeat, which are tested with their own
// thresholds and kept in proportion. On the data lines this equals filtering the whole spectrum.
//
// A 3-D batch of one frame reads two tile columns (over fields), the second of which the batch two
// frames on reads again as its first. The filtered spectra of the fields that batch writes are
// kept, keyed by the content of the column's fields, so frames decoded in order filter each column
// once, on one instance or on several sharing their stashes. The results do not depend on what was
// kept.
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

    // From here on keeps its filtered tile columns together with other's (an instance of the same
    // configuration, used by other threads), for the batches of either.
    void shareStashes(TransformPal& other);

    int32_t getThresholdsSize() const { return thresholdsSize_; }
    virtual int32_t getLookBehind() const = 0;
    virtual int32_t getLookAhead() const = 0;

protected:
    // Tiles of `depth` fields × `height` lines × `width` samples, half overlapping. The spectrum is
    // mirrored about the subcarrier bin (width / 4, mirrorLine / 2, mirrorField / 2). With
    // interlaced true, each tile line holds data only in the fields of its parity (fields of even
    // index on even lines).
    TransformPal(int32_t width, int32_t height, int32_t depth, int32_t mirrorLine, int32_t mirrorField,
                 bool interlaced);

    // One sweep over tiles: the first tile's first field and line, the first field of the last
    // tile column and the last line a tile may start at, and the fields [outputFirst, outputEnd)
    // whose chroma is written.
    struct Sweep {
        int32_t fieldFirst;
        int32_t fieldLast;
        int32_t lineFirst;
        int32_t lineLast;
        int32_t outputFirst;
        int32_t outputEnd;
    };
    void sweep(const std::vector<SourceField>& inputFields, const Sweep& sweep);

    // Tiles of [startIndex, endIndex), through sweep().
    virtual void filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) = 0;
    // The field line holding tile line `line` of field `field`, or −1 where the tile has no data.
    virtual int32_t fieldLineOf(int32_t field, int32_t line) const = 0;
    // For the overlay: the tile holding frame position (x, y) of the frame whose first field is
    // fieldIndex (its first field, first line, first sample), and its outline in frame rows.
    struct TileOrigin {
        int32_t field;
        int32_t line;
        int32_t sample;
    };
    virtual TileOrigin tileAt(int32_t fieldIndex, int32_t x, int32_t y) const = 0;
    virtual void tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const = 0;

    // The start of the tile holding `position` on a grid of tiles starting at `firstStart`.
    static int32_t tileStart(int32_t position, int32_t firstStart, int32_t step);

    const int32_t width_;
    const int32_t height_;
    const int32_t depth_;
    metadata::VideoParameters videoParameters_;

private:
    using Complex = std::complex<float>;
    // count tile rows from `row` on, each reading or adding to its own first value at bins (the
    // previous row's plus one) and the next ones stride apart.
    template <typename Value>
    struct RowRun {
        int32_t row;
        int32_t count;
        Value* bins;
        size_t stride;
    };

    // Band columns of the row segments of half a strip of tiles (height / 2 tile lines) for every
    // field of a sweep, whether each row has data, and the filtered columns summed for the written
    // fields. Values (segment after segment, band column after column) are stored as runs
    // over the data rows of the fields, so a tile's rows of one field and value are consecutive.
    struct HalfStrip {
        std::vector<Complex> bins;              // [segment][column][field][data row]
        std::vector<uint8_t> hasData;           // [field][line]
        std::vector<Complex> filtered;          // [segment][column][written field][data row]
    };
    void release();
    void makeLinePlans();
    const uint16_t* fieldLine(const std::vector<SourceField>& inputFields, int32_t index, int32_t line) const;
    int32_t segmentStart(int32_t segment) const;
    // Transforms the rows of the fields from slot firstLoaded on; marks every field's rows. Leaves
    // the filtered columns as they were.
    void loadHalf(const std::vector<SourceField>& inputFields, const Sweep& sweep, HalfStrip& half, int32_t lineFirst,
                  int32_t firstLoaded);
    void writeHalf(const Sweep& sweep, const HalfStrip& half, int32_t lineFirst);
    // Band columns of every segment of one line, segment after segment, valueStride bins apart.
    void transformLine(const uint16_t* line, Complex* bins, size_t valueStride);
    // Inverse of every segment's band columns, overlap-added into a chroma line.
    void synthesiseLine(const Complex* bins, size_t valueStride, double* line);
    // The first data line of field `field` in a tile starting at `line`.
    int32_t firstDataLine(int32_t field, int32_t line) const { return rowStride_ == 2 ? (field - line) & 1 : 0; }
    void setUpFilter();
    // Finds the rows of the tiles at (field, line), already transformed in halves, and their weights.
    void locateRows(const std::array<const HalfStrip*, 2>& halves, int32_t fieldSlot, int32_t fields,
                    int32_t field, int32_t line);
    // Loads the weighted rows of one segment's tile, as located.
    void gatherTile(int32_t segment);
    void forwardTile(int32_t field, int32_t line);
    // Inverse of the filtered spectrum over fields, then over lines for tile field z only.
    void inverseTile(int32_t field, int32_t line, int32_t zFirst, int32_t zEnd);
    void inverseLines(int32_t field, int32_t line, int32_t zFirst, int32_t zEnd);
    // The stash a sweep takes its last column's spectra of the fields z = zFirst on to, having first
    // read its first column from it where it holds that; none outside single batches of a 3-D
    // transform or while every stash is taken.
    struct StashPlan {
        StashShelf::Lease lease;
        bool reads = false;
        int32_t zFirst = 0;
        TileStash* stash() const { return lease.stash(); }
    };
    StashPlan planStash(const Sweep& sweep);
    // count values of every band column, the columns fromStride and toStride values apart.
    void copyColumns(const Complex* from, size_t fromStride, Complex* to, size_t toStride, size_t count) const;
    // Finds where the rows of the tiles at (field, line) that hold written fields add to, or which
    // they start, in the halves marked in `starts`.
    void locateTargets(const std::array<HalfStrip*, 2>& halves, std::array<bool, 2> starts, int32_t fieldSlot,
                       int32_t field, int32_t line, const Sweep& sweep);
    // Adds one segment's tile to the filtered columns, as located.
    void scatterTile(int32_t segment);
    void applyThresholds();
    void drawSpectra(output::ComponentFrame& frame, int32_t x, int32_t y) const;
    // Tile spectra are stored band column after band column, each as fields × spectrum lines.
    int32_t tileBin(int32_t row, int32_t column) const { return column * spectrumRows_ + row; }
    Complex* spectrum() { return reinterpret_cast<Complex*>(spectrum_); }
    Complex* filtered() { return reinterpret_cast<Complex*>(filtered_); }

    const int32_t xComplex_;   // complex columns of a row transform
    const int32_t bandFirst_;  // first band column
    const int32_t bandCount_;  // band columns, symmetric about the subcarrier
    const int32_t rowStride_;      // tile lines between data lines of one field: 1, or 2 when interlaced
    const int32_t spectrumLines_;  // height / rowStride
    const int32_t spectrumRows_;   // depth × spectrumLines
    const int32_t halfRows_;       // data rows of one field in half a strip: height / 2 / rowStride
    const int32_t mirrorLine_;
    const int32_t mirrorField_;
    const int32_t thresholdsSize_;
    const std::vector<float> windowSamples_;
    const std::vector<double> windowLines_;
    const std::vector<double> windowFields_;

    bool configured_ = false;
    color::ColorConversion colorConversion_{};
    std::vector<double> thresholds_;  // squared
    std::vector<int32_t> partner_;    // per spectrum bin: its mirror image
    std::vector<float> thresholdA_;   // per spectrum value: the squared threshold of its bin's pair
    std::vector<float> thresholdB_;   // the same for its repeat (equal without interlace)
    // The shift of the odd data lines, per spectrum line, as rotate() takes it: (real, real), and
    // (−imaginary, imaginary) for the forward shift or its negation for the inverse.
    std::vector<float> twiddleScale_;
    std::vector<float> twiddleCross_;
    std::vector<float> twiddleCrossInverse_;
    std::vector<float> magnitudes_;   // the filter's scratch
    // Per tile row (field, data line), by the parity of the tile's first field and line: the tile
    // line it lies on and its window weight.
    std::array<std::vector<int32_t>, 2> tileLines_;
    std::array<std::vector<float>, 2> tileWeights_;
    // As located: runs of tile rows whose sources are consecutive, and each row's weight, twice.
    std::vector<RowRun<const Complex>> rowRuns_;
    std::vector<float> rowWeights_;
    std::vector<Complex> zeroRows_;  // what rows without data read
    // As located: runs of tile rows with written fields whose targets are consecutive, added to
    // and started.
    std::vector<RowRun<Complex>> targetRuns_;
    std::vector<RowRun<Complex>> startRuns_;
    int32_t segments_ = 0;  // row segments per line
    int32_t batchStart_ = 0;
    std::vector<std::vector<double>> outputs_;
    std::array<HalfStrip, 2> halves_;
    std::shared_ptr<StashShelf> shelf_ = std::make_shared<StashShelf>();
    // Of a 3-D sweep: the key of each field slot.
    std::vector<FieldKey> fieldKeys_;

    float* lineReal_ = nullptr;             // segments × width windowed samples
    fftwf_complex* lineComplex_ = nullptr;  // segments × xComplex
    fftwf_complex* spectrum_ = nullptr;     // band columns of every tile row, forward
    fftwf_complex* filtered_ = nullptr;     // the same after the filter, then inverse
    fftwf_plan lineForward_ = nullptr;
    fftwf_plan lineInverse_ = nullptr;
    fftwf_plan linesForward_ = nullptr;   // over the data lines of every field
    fftwf_plan fieldsForward_ = nullptr;  // over fields; null for tiles of one field
    fftwf_plan fieldsInverse_ = nullptr;
    fftwf_plan linesInverse_ = nullptr;   // over the lines of one field
};

}  // namespace tsr::decoders::palcolour
