#include "base/simd.h"
#include "decoders/transform_pal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "base/log.h"
#include "decoders/fftw_planner.h"
#include "decoders/transform_pal_kernels.h"
#include "decoders/transform_pal_stash.h"
#include "output/frame_canvas.h"

namespace tsr::decoders::palcolour {
namespace {

// Parses one whole token as a finite decimal number, independent of the locale.
bool parseNumber(const std::string& token, double& value) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && std::isfinite(value);
}

// Hann window with half-sample offset over n points.
template <typename T>
std::vector<T> window(int32_t n) {
    std::vector<T> w(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) w[k] = static_cast<T>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n));
    return w;
}

// The windowed samples of `segments` segments of `width` samples, half a segment apart from
// firstStart on, one after another into out; beyond the ends of the line they read black. Built
// for AVX2 as well.
TSR_ROW_KERNEL
void windowSegments(const uint16_t* __restrict line, int32_t lineWidth, float black, const float* __restrict window,
                    int32_t width, int32_t firstStart, int32_t segments, float* __restrict out) {
    for (int32_t segment = 0; segment < segments; ++segment) {
        const int32_t x0 = firstStart + segment * (width / 2);
        float* in = out + static_cast<size_t>(segment) * width;
        if (x0 >= 0 && x0 + width <= lineWidth) {
            for (int32_t j = 0; j < width; ++j) in[j] = line[x0 + j] * window[j];
        } else {
            for (int32_t j = 0; j < width; ++j) {
                const int32_t x = x0 + j;
                in[j] = (x >= 0 && x < lineWidth ? line[x] : black) * window[j];
            }
        }
    }
}

// values[k] ×= twiddles[k] over `count` interleaved complex values of each of `columns` columns,
// `columnStride` values apart, given each twiddle as (real, real) in `scale` and (−imaginary,
// imaginary) in `cross` (negated for its conjugate): the same products and sums as the complex
// multiply written out, in a form that vectorises. Built for AVX2 as well.
TSR_ROW_KERNEL
void rotate(std::complex<float>* columnsFirst, size_t columnStride, int32_t columns, const float* __restrict scale,
            const float* __restrict cross, int32_t count) {
    for (int32_t c = 0; c < columns; ++c) {
        auto* __restrict values = reinterpret_cast<float*>(columnsFirst + c * columnStride);
        for (int32_t k = 0; k < 2 * count; k += 2) {
            const float re = values[k];
            const float im = values[k + 1];
            values[k] = re * scale[k] + im * cross[k];
            values[k + 1] = im * scale[k + 1] + re * cross[k + 1];
        }
    }
}

// Adds the inverse transforms of `segments` segments of `width` samples (one after another in
// `in`), half a segment apart from firstStart on, into line samples [start, end), scale times.
// The first half of each segment but the first adds to the samples its predecessor started; the
// rest starts them, from zero, as an add to a cleared line would. Built for AVX2 as well.
TSR_ROW_KERNEL
void overlapAdd(const float* __restrict in, int32_t segments, int32_t width, int32_t firstStart, int32_t start,
                int32_t end, double scale, double* __restrict line) {
    const int32_t half = width / 2;
    for (int32_t segment = 0; segment < segments; ++segment) {
        const int32_t x0 = firstStart + segment * half;
        const float* out = in + static_cast<size_t>(segment) * width;
        const int32_t first = std::max(start - x0, 0);
        const int32_t last = std::min(end - x0, width);
        const int32_t started = segment == 0 ? first : std::clamp(half, first, last);
        for (int32_t j = first; j < started; ++j) line[x0 + j] += out[j] * scale;
        for (int32_t j = started; j < last; ++j) line[x0 + j] = 0.0 + out[j] * scale;
    }
}

// The band columns of 16-sample tiles.
constexpr int32_t NARROW_BAND = 5;

// Runs are mostly a half strip's data rows of one field, this many: loops of this length are
// unrolled into a few vector operations.
constexpr int32_t COMMON_RUN = 8;

// to[k] = op(to[k], from[k]) for 2 · count floats, unrolled when count is COMMON_RUN.
template <typename Op>
[[gnu::always_inline]] inline void runLoop(float* __restrict to, const float* __restrict from, int32_t count, Op op) {
    if (count == COMMON_RUN) {
        for (int32_t k = 0; k < 2 * COMMON_RUN; ++k) to[k] = op(to[k], from[k], k);
    } else {
        for (int32_t k = 0; k < 2 * count; ++k) to[k] = op(to[k], from[k], k);
    }
}

// Column c of a tile's spectrum (tileRows values, column after column) takes value `first` + c of
// each row's source, the row's weight times; weights holds each row's weight twice, for its real
// and imaginary part. Each run's rows are consecutive in both, so the products of one run and
// column are one plain vector loop. FIXED_COLUMNS, when not 0, is the column count, which lets
// the column loop unroll. Built for AVX2 as well.
template <int32_t FIXED_COLUMNS, typename Run>
TSR_ROW_KERNEL void weightRows(const Run* __restrict runs, size_t count, const float* __restrict weights,
                               size_t first, int32_t columns, int32_t tileRows, std::complex<float>* __restrict out) {
    const int32_t columnCount = FIXED_COLUMNS != 0 ? FIXED_COLUMNS : columns;
    for (size_t r = 0; r < count; ++r) {
        const Run& run = runs[r];
        const float* weight = weights + 2 * run.row;
        for (int32_t c = 0; c < columnCount; ++c) {
            const auto* __restrict in = reinterpret_cast<const float*>(run.bins + (first + c) * run.stride);
            auto* __restrict to = reinterpret_cast<float*>(out + static_cast<size_t>(c) * tileRows + run.row);
            runLoop(to, in, run.count, [weight](float, float value, int32_t k) { return value * weight[k]; });
        }
    }
}

// Adds column c of a tile's rows (tileRows values, column after column) to value `first` + c of
// each run's targets; with START, starts them instead, as an add to zeros would. Built for AVX2
// as well.
template <bool START, typename Run>
TSR_ROW_KERNEL void addRows(const std::complex<float>* __restrict in, int32_t tileRows, const Run* __restrict runs,
                            size_t count, size_t first, int32_t columns) {
    for (size_t r = 0; r < count; ++r) {
        const Run& run = runs[r];
        for (int32_t c = 0; c < columns; ++c) {
            auto* __restrict to = reinterpret_cast<float*>(run.bins + (first + c) * run.stride);
            const auto* __restrict from = reinterpret_cast<const float*>(in + static_cast<size_t>(c) * tileRows + run.row);
            runLoop(to, from, run.count, [](float sum, float value, int32_t) { return (START ? 0.0f : sum) + value; });
        }
    }
}

// Appends a row to the runs, extending the last run when the row and its bins follow it.
template <typename Run, typename Value>
void appendRow(std::vector<Run>& runs, int32_t row, Value* bins, size_t stride) {
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.row + last.count == row && last.bins + last.count == bins && last.stride == stride) {
            ++last.count;
            return;
        }
    }
    runs.push_back({row, 1, bins, stride});
}

int32_t positiveModulo(int32_t a, int32_t n) { return ((a % n) + n) % n; }

}  // namespace

FieldLines activeFieldLines(const metadata::VideoParameters& p, int32_t parity) {
    return {std::max((p.firstActiveFrameLine - parity + 1) / 2, 0),
            std::min((p.lastActiveFrameLine - parity) / 2, p.fieldHeight - 1)};
}

bool readTransformThresholds(const std::string& path, int32_t count, std::vector<double>& thresholds) {
    const auto fail = [&path](const std::string& problem) {
        log::fail().separator("") << "Transform PAL thresholds file \"" << path << "\" " << problem;
        return false;
    };
    std::ifstream in(path);
    if (!in) return fail("cannot be read");
    std::vector<double> numbers;
    std::string token;
    while (in >> token) {
        double value = 0.0;
        if (!parseNumber(token, value)) return fail("holds \"" + token + "\", which is not a number");
        if (static_cast<int32_t>(numbers.size()) < count) numbers.push_back(value);
    }
    if (in.bad()) return fail("cannot be read");
    if (static_cast<int32_t>(numbers.size()) < count) {
        return fail("holds " + std::to_string(numbers.size()) + " numbers; " + std::to_string(count) + " are needed");
    }
    thresholds = std::move(numbers);
    return true;
}

TransformPal::TransformPal(int32_t width, int32_t height, int32_t depth, int32_t mirrorLine, int32_t mirrorField,
                           bool interlaced)
    : width_(width),
      height_(height),
      depth_(depth),
      xComplex_(width / 2 + 1),
      bandFirst_(width / 8),
      bandCount_(width / 4 + 1),
      rowStride_(interlaced ? 2 : 1),
      spectrumLines_(height / rowStride_),
      spectrumRows_(depth * spectrumLines_),
      halfRows_(height / 2 / rowStride_),
      mirrorLine_(mirrorLine),
      mirrorField_(mirrorField),
      thresholdsSize_((xComplex_ / 4 + 1) * height * depth),
      windowSamples_(window<float>(width)),
      windowLines_(window<double>(height)),
      windowFields_(window<double>(depth)) {
    const size_t bins = static_cast<size_t>(spectrumRows_) * bandCount_;
    magnitudes_.resize(2 * bins);
    rowRuns_.reserve(spectrumRows_);
    rowWeights_.resize(2 * static_cast<size_t>(spectrumRows_));
    zeroRows_.resize(spectrumRows_);
    targetRuns_.reserve(spectrumRows_);
    startRuns_.reserve(spectrumRows_);
    for (int32_t parity = 0; parity < 2; ++parity) {
        for (int32_t z = 0; z < depth_; ++z) {
            for (int32_t k = 0; k < spectrumLines_; ++k) {
                const int32_t y = (rowStride_ == 2 ? (parity + z) & 1 : 0) + k * rowStride_;
                tileLines_[parity].push_back(y);
                tileWeights_[parity].push_back(static_cast<float>(windowFields_[z] * windowLines_[y]));
            }
        }
    }
    for (int32_t k = 0; k < spectrumLines_; ++k) {
        const std::complex<double> twiddle = std::polar(1.0, -2.0 * std::numbers::pi * k / height_);
        const float re = static_cast<float>(twiddle.real());
        const float im = static_cast<float>(twiddle.imag());
        twiddleScale_.insert(twiddleScale_.end(), {re, re});
        twiddleCross_.insert(twiddleCross_.end(), {-im, im});
        twiddleCrossInverse_.insert(twiddleCrossInverse_.end(), {im, -im});
    }
    // FFTW's buffers last: nothing after them throws before the destructor would free them.
    spectrum_ = fftwf_alloc_complex(bins);
    filtered_ = fftwf_alloc_complex(bins);

    // Every band column of a tile is transformed in place over the data lines of each field, then
    // over fields. Estimate planning keeps the results reproducible from run to run.
    const fftwf_iodim column{bandCount_, spectrumRows_, spectrumRows_};
    const fftwf_iodim lines{spectrumLines_, 1, 1};
    const fftwf_iodim fields{depth_, spectrumLines_, spectrumLines_};
    const fftwf_iodim fieldsOfColumns[2] = {fields, column};
    const fftwf_iodim linesOfColumns[2] = {lines, column};
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        if (spectrum_ && filtered_) {
            linesForward_ = fftwf_plan_guru_dft(1, &lines, 2, fieldsOfColumns, spectrum_, spectrum_, FFTW_FORWARD,
                                                FFTW_ESTIMATE);
            linesInverse_ =
                fftwf_plan_guru_dft(1, &lines, 1, &column, filtered_, filtered_, FFTW_BACKWARD, FFTW_ESTIMATE);
            if (depth_ > 1) {
                fieldsForward_ = fftwf_plan_guru_dft(1, &fields, 2, linesOfColumns, spectrum_, spectrum_,
                                                     FFTW_FORWARD, FFTW_ESTIMATE);
                fieldsInverse_ = fftwf_plan_guru_dft(1, &fields, 2, linesOfColumns, filtered_, filtered_,
                                                     FFTW_BACKWARD, FFTW_ESTIMATE);
            }
        }
    }
    if (!linesForward_ || !linesInverse_ || (depth_ > 1 && (!fieldsForward_ || !fieldsInverse_))) {
        release();
        throw std::runtime_error("Transform PAL: FFTW could not set up its transforms");
    }
}

TransformPal::~TransformPal() { release(); }

void TransformPal::release() {
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        for (fftwf_plan* plan :
             {&lineForward_, &lineInverse_, &linesForward_, &linesInverse_, &fieldsForward_, &fieldsInverse_}) {
            if (*plan) fftwf_destroy_plan(*plan);
            *plan = nullptr;
        }
    }
    fftwf_free(lineReal_);
    fftwf_free(lineComplex_);
    fftwf_free(spectrum_);
    fftwf_free(filtered_);
    lineReal_ = nullptr;
    lineComplex_ = spectrum_ = filtered_ = nullptr;
}

int32_t TransformPal::tileStart(int32_t position, int32_t firstStart, int32_t step) {
    const int32_t offset = position - firstStart;
    const int32_t tiles = offset >= 0 ? offset / step : -((-offset + step - 1) / step);
    return firstStart + tiles * step;
}

bool TransformPal::updateConfiguration(const metadata::VideoParameters& videoParameters, double threshold,
                                       const std::vector<double>& thresholds,
                                       const color::ColorConversion& colorConversion) {
    configured_ = false;
    if (!thresholds.empty() && static_cast<int32_t>(thresholds.size()) < thresholdsSize_) {
        log::fail() << "Transform PAL needs" << thresholdsSize_ << "thresholds, got" << thresholds.size();
        return false;
    }
    videoParameters_ = videoParameters;
    colorConversion_ = colorConversion;
    // Magnitudes are compared squared.
    thresholds_.resize(thresholdsSize_);
    for (int32_t i = 0; i < thresholdsSize_; ++i) {
        const double t = thresholds.empty() ? threshold : thresholds[i];
        thresholds_[i] = t * t;
    }

    // Segments start half a tile left of the active window and step by half a tile.
    const int32_t step = width_ / 2;
    const int32_t span = std::max(videoParameters_.activeVideoEnd - videoParameters_.activeVideoStart, 0) + step;
    segments_ = (span + step - 1) / step;
    makeLinePlans();
    setUpFilter();
    shelf_->clear();
    configured_ = true;
    return true;
}

void TransformPal::setUpFilter() {
    // Over the whole spectrum (fields × lines × band columns), every bin has one partner, its
    // mirror image about the subcarrier, and the carrier is its own partner, which always passes
    // (threshold 0). Each threshold slot tests one pair; carrier-column pairs are reached from both
    // of their slots and pass when either test does: with the smaller threshold.
    const int32_t rows = depth_ * height_;
    std::vector<double> pairThreshold(static_cast<size_t>(rows) * bandCount_, -1.0);
    const auto bin = [&](int32_t z, int32_t y, int32_t c) { return static_cast<size_t>(c) * rows + z * height_ + y; };
    const int32_t carrier = width_ / 4;
    const int32_t slotsPerRow = carrier - bandFirst_ + 1;
    const auto mirrorField = [&](int32_t z) { return positiveModulo(mirrorField_ - z, depth_); };
    const auto mirrorLine = [&](int32_t y) { return positiveModulo(mirrorLine_ - y, height_); };
    const auto mirrorColumn = [&](int32_t c) { return bandCount_ - 1 - c; };
    for (int32_t z = 0; z < depth_; ++z) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t c = 0; c <= carrier - bandFirst_; ++c) {
                const size_t a = bin(z, y, c);
                const size_t b = bin(mirrorField(z), mirrorLine(y), mirrorColumn(c));
                const double t = a == b ? 0.0 : thresholds_[(z * height_ + y) * slotsPerRow + c];
                const double known = pairThreshold[a];
                pairThreshold[a] = pairThreshold[b] = known < 0.0 ? t : std::min(known, t);
            }
        }
    }

    // The spectrum kept covers spectrumLines lines; with interlace, bin (z, y) of the other half
    // repeats bin (z − depth/2, y − spectrumLines).
    const size_t bins = static_cast<size_t>(spectrumRows_) * bandCount_;
    partner_.resize(bins);
    thresholdA_.resize(2 * bins);
    thresholdB_.resize(2 * bins);
    const auto fold = [&](int32_t z, int32_t y, int32_t c) {
        if (y >= spectrumLines_) {
            z = (z + depth_ / 2) % depth_;
            y -= spectrumLines_;
        }
        return tileBin(z * spectrumLines_ + y, c);
    };
    for (int32_t z = 0; z < depth_; ++z) {
        for (int32_t y = 0; y < spectrumLines_; ++y) {
            for (int32_t c = 0; c < bandCount_; ++c) {
                const int32_t i = tileBin(z * spectrumLines_ + y, c);
                partner_[i] = fold(mirrorField(z), mirrorLine(y), mirrorColumn(c));
                const double a = pairThreshold[bin(z, y, c)];
                const double b =
                    rowStride_ == 1 ? a : pairThreshold[bin((z + depth_ / 2) % depth_, y + spectrumLines_, c)];
                thresholdA_[2 * i] = thresholdA_[2 * i + 1] = static_cast<float>(a);
                thresholdB_[2 * i] = thresholdB_[2 * i + 1] = static_cast<float>(b);
            }
        }
    }
}

void TransformPal::makeLinePlans() {
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        for (fftwf_plan* plan : {&lineForward_, &lineInverse_}) {
            if (*plan) fftwf_destroy_plan(*plan);
            *plan = nullptr;
        }
    }
    fftwf_free(lineReal_);
    fftwf_free(lineComplex_);
    lineReal_ = fftwf_alloc_real(static_cast<size_t>(segments_) * width_);
    lineComplex_ = fftwf_alloc_complex(static_cast<size_t>(segments_) * xComplex_);
    if (lineReal_ && lineComplex_) {
        const int n = width_;
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        lineForward_ = fftwf_plan_many_dft_r2c(1, &n, segments_, lineReal_, nullptr, 1, width_, lineComplex_,
                                               nullptr, 1, xComplex_, FFTW_ESTIMATE);
        lineInverse_ = fftwf_plan_many_dft_c2r(1, &n, segments_, lineComplex_, nullptr, 1, xComplex_, lineReal_,
                                               nullptr, 1, width_, FFTW_ESTIMATE);
    }
    if (!lineForward_ || !lineInverse_) throw std::runtime_error("Transform PAL: FFTW could not set up its transforms");
}

void TransformPal::shareStashes(TransformPal& other) {
    if (shelf_ == other.shelf_) return;
    shelf_ = other.shelf_;
    shelf_->addSharer();
}

void TransformPal::filterFields(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                                std::vector<const double*>& outputs) {
    if (!configured_) throw std::runtime_error("Transform PAL: filterFields before configuration");
    const size_t count = static_cast<size_t>(std::max(endIndex - startIndex, 0));
    const size_t fieldSize = static_cast<size_t>(videoParameters_.fieldWidth) * videoParameters_.fieldHeight;
    batchStart_ = startIndex;
    outputs_.resize(count);
    outputs.resize(count);
    // synthesiseLine writes every active sample of every active line; the rest reads as zero.
    const metadata::VideoParameters& p = videoParameters_;
    for (size_t i = 0; i < count; ++i) {
        const FieldLines lines = activeFieldLines(p, (startIndex + static_cast<int32_t>(i)) & 1);
        outputs_[i].resize(fieldSize);
        output::clearOutside(outputs_[i], p.fieldWidth, p.fieldHeight,
                             {lines.first, lines.last, p.activeVideoStart, p.activeVideoEnd});
        outputs[i] = outputs_[i].data();
    }
    if (count > 0) filterTiles(inputFields, startIndex, endIndex);
}

void TransformPal::sweep(const std::vector<SourceField>& inputFields, const Sweep& sweep) {
    const int32_t halfLines = height_ / 2;
    const int32_t fieldStep = std::max(depth_ / 2, 1);
    const int32_t fields = sweep.fieldLast + depth_ - sweep.fieldFirst;
    const int32_t written = sweep.outputEnd - sweep.outputFirst;
    const size_t fieldBins = static_cast<size_t>(halfRows_) * bandCount_ * segments_;
    for (HalfStrip& half : halves_) {
        half.bins.resize(static_cast<size_t>(fields) * fieldBins);
        half.hasData.resize(static_cast<size_t>(fields) * halfLines);
        half.filtered.resize(static_cast<size_t>(written) * fieldBins);
    }
    fieldKeys_.clear();
    for (int32_t slot = 0; depth_ > 1 && slot < fields; ++slot) {
        fieldKeys_.push_back(fieldKey(inputFields, sweep.fieldFirst + slot));
    }
    const StashPlan plan = planStash(sweep);
    TileStash* const stash = plan.stash();
    // With the first column's spectra stashed, only the last column's fields are transformed.
    const int32_t firstLoaded = plan.reads ? sweep.fieldLast - sweep.fieldFirst : 0;
    const size_t stashBins = static_cast<size_t>(written) * spectrumLines_;  // per band column of a tile

    // Where the first tile column holds every written field, its tiles are the first to reach each
    // filtered row of a newly loaded half and start it; otherwise the halves are cleared.
    const bool firstStarts = sweep.outputFirst >= sweep.fieldFirst && sweep.outputEnd <= sweep.fieldFirst + depth_ &&
                             sweep.lineFirst <= sweep.lineLast;
    const auto load = [&](HalfStrip& half, int32_t lineFirst) {
        loadHalf(inputFields, sweep, half, lineFirst, firstLoaded);
        if (!firstStarts) std::fill(half.filtered.begin(), half.filtered.end(), Complex());
    };
    int32_t line = sweep.lineFirst;
    load(halves_[0], line);
    for (; line <= sweep.lineLast; line += halfLines) {
        load(halves_[1], line + halfLines);
        const size_t tileRow = static_cast<size_t>((line - sweep.lineFirst) / halfLines);
        for (int32_t field = sweep.fieldFirst; field <= sweep.fieldLast; field += fieldStep) {
            const bool restored = plan.reads && field == sweep.fieldFirst;
            const bool saved = stash && field == sweep.fieldLast;
            const bool starts = firstStarts && field == sweep.fieldFirst;
            if (!restored) locateRows({&halves_[0], &halves_[1]}, field - sweep.fieldFirst, fields, field, line);
            locateTargets({&halves_[0], &halves_[1]}, {starts && line == sweep.lineFirst, starts},
                          field - sweep.fieldFirst, field, line, sweep);
            const int32_t zFirst = std::max(sweep.outputFirst - field, 0);
            const int32_t zEnd = std::min(sweep.outputEnd - field, depth_);
            for (int32_t segment = 0; segment < segments_; ++segment) {
                const size_t block = tileRow * segments_ + segment;
                if (restored) {
                    copyColumns(stash->block(block), stashBins, filtered() + tileBin(zFirst * spectrumLines_, 0),
                                spectrumRows_, stashBins);
                } else {
                    gatherTile(segment);
                    forwardTile(field, line);
                    applyThresholds();
                    inverseTile(field, line, zFirst, zEnd);
                }
                scatterTile(segment);
                if (saved) {
                    // The fields a batch four fields on writes from this column, then its first.
                    inverseLines(field, line, plan.zFirst, plan.zFirst + written);
                    copyColumns(filtered() + tileBin(plan.zFirst * spectrumLines_, 0), spectrumRows_,
                                stash->block(block), stashBins, stashBins);
                }
            }
        }
        // No later tile reaches the upper half: its chroma is complete.
        writeHalf(sweep, halves_[0], line);
        std::swap(halves_[0], halves_[1]);
    }
    writeHalf(sweep, halves_[0], line);
    if (stash) stash->finish();
}

TransformPal::StashPlan TransformPal::planStash(const Sweep& sweep) {
    // One batch of up to half a tile's depth of fields, seen by two tile columns: the batch that
    // starts half a tile later reads the last column again, as its first.
    const int32_t half = depth_ / 2;
    const int32_t written = sweep.outputEnd - sweep.outputFirst;
    if (depth_ == 1 || sweep.fieldLast - sweep.fieldFirst != half || sweep.outputFirst != sweep.fieldLast ||
        written > half) {
        return {};
    }
    StashPlan plan;
    plan.zFirst = half;
    // The stash holds `written` fields of each tile: a batch of another size cannot read it.
    ColumnKey first = columnKey(sweep.fieldFirst, fieldKeys_.data(), depth_);
    first.push_back(static_cast<uint64_t>(written));
    plan.lease = shelf_->take(first);
    TileStash* stash = plan.stash();
    if (!stash) return plan;
    // Refilled in place when read: each tile is read back before it is overwritten.
    plan.reads = stash->holds(first);
    const int32_t tileRows = (sweep.lineLast - sweep.lineFirst) / (height_ / 2) + 1;
    ColumnKey last = columnKey(sweep.fieldLast, fieldKeys_.data() + (sweep.fieldLast - sweep.fieldFirst), depth_);
    last.push_back(static_cast<uint64_t>(written));
    stash->begin(std::move(last), static_cast<size_t>(tileRows) * segments_,
                 static_cast<size_t>(written) * spectrumLines_ * bandCount_);
    return plan;
}

void TransformPal::copyColumns(const Complex* from, size_t fromStride, Complex* to, size_t toStride,
                               size_t count) const {
    for (int32_t c = 0; c < bandCount_; ++c) std::copy_n(from + c * fromStride, count, to + c * toStride);
}

const uint16_t* TransformPal::fieldLine(const std::vector<SourceField>& inputFields, int32_t index,
                                        int32_t line) const {
    const metadata::VideoParameters& p = videoParameters_;
    if (index < 0 || index >= static_cast<int32_t>(inputFields.size()) || line < 0 || line >= p.fieldHeight) {
        return nullptr;
    }
    const std::vector<uint16_t>& data = inputFields[index].data;
    if (data.size() < static_cast<size_t>(p.fieldWidth) * p.fieldHeight) return nullptr;
    return data.data() + static_cast<size_t>(line) * p.fieldWidth;
}

int32_t TransformPal::segmentStart(int32_t segment) const {
    return videoParameters_.activeVideoStart - width_ / 2 + segment * (width_ / 2);
}

void TransformPal::loadHalf(const std::vector<SourceField>& inputFields, const Sweep& sweep, HalfStrip& half,
                            int32_t lineFirst, int32_t firstLoaded) {
    const int32_t halfLines = height_ / 2;
    const int32_t fields = static_cast<int32_t>(half.hasData.size()) / halfLines;
    const size_t valueStride = static_cast<size_t>(fields) * halfRows_;
    for (int32_t slot = 0; slot < fields; ++slot) {
        const int32_t field = sweep.fieldFirst + slot;
        for (int32_t j = 0; j < halfLines; ++j) {
            const int32_t row = slot * halfLines + j;
            const int32_t number = fieldLineOf(field, lineFirst + j);
            const uint16_t* samples = number >= 0 ? fieldLine(inputFields, field, number) : nullptr;
            half.hasData[row] = samples != nullptr;
            if (samples && slot >= firstLoaded) {
                transformLine(samples, half.bins.data() + slot * halfRows_ + j / rowStride_, valueStride);
            }
        }
    }
}

void TransformPal::writeHalf(const Sweep& sweep, const HalfStrip& half, int32_t lineFirst) {
    const int32_t halfLines = height_ / 2;
    const size_t valueStride = static_cast<size_t>(sweep.outputEnd - sweep.outputFirst) * halfRows_;
    for (int32_t field = sweep.outputFirst; field < sweep.outputEnd; ++field) {
        const int32_t slot = field - sweep.fieldFirst;
        double* output = outputs_[field - batchStart_].data();
        for (int32_t j = 0; j < halfLines; ++j) {
            if (!half.hasData[slot * halfLines + j]) continue;
            const int32_t number = fieldLineOf(field, lineFirst + j);
            const int32_t row = (field - sweep.outputFirst) * halfRows_ + j / rowStride_;
            synthesiseLine(half.filtered.data() + row, valueStride,
                           output + static_cast<size_t>(number) * videoParameters_.fieldWidth);
        }
    }
}

void TransformPal::transformLine(const uint16_t* line, Complex* bins, size_t valueStride) {
    windowSegments(line, videoParameters_.fieldWidth, static_cast<float>(videoParameters_.black16bIre),
                   windowSamples_.data(), width_, segmentStart(0), segments_, lineReal_);
    fftwf_execute(lineForward_);
    const Complex* out = reinterpret_cast<const Complex*>(lineComplex_) + bandFirst_;
    for (int32_t segment = 0; segment < segments_; ++segment, out += xComplex_) {
        for (int32_t c = 0; c < bandCount_; ++c, bins += valueStride) *bins = out[c];
    }
}

void TransformPal::synthesiseLine(const Complex* bins, size_t valueStride, double* line) {
    // The inverse transform destroys its input: every column is written again, zero outside the band.
    Complex* in = reinterpret_cast<Complex*>(lineComplex_);
    for (int32_t segment = 0; segment < segments_; ++segment) {
        const Complex* band = bins + static_cast<size_t>(segment * bandCount_) * valueStride;
        Complex* columns = in + segment * xComplex_;
        std::fill_n(columns, bandFirst_, Complex());
        for (int32_t c = 0; c < bandCount_; ++c) columns[bandFirst_ + c] = band[c * valueStride];
        std::fill(columns + bandFirst_ + bandCount_, columns + xComplex_, Complex());
    }
    fftwf_execute(lineInverse_);
    // With interlace, the kept half of the spectrum also stands for its repeat.
    const double scale = rowStride_ / (static_cast<double>(width_) * height_ * depth_);
    overlapAdd(lineReal_, segments_, width_, segmentStart(0), videoParameters_.activeVideoStart,
               videoParameters_.activeVideoEnd, scale, line);
}

void TransformPal::locateRows(const std::array<const HalfStrip*, 2>& halves, int32_t fieldSlot, int32_t fields,
                              int32_t field, int32_t line) {
    const int32_t halfLines = height_ / 2;
    const size_t valueStride = static_cast<size_t>(fields) * halfRows_;
    const int32_t parity = rowStride_ == 2 ? (field - line) & 1 : 0;
    const int32_t* tileLines = tileLines_[parity].data();
    const float* weights = tileWeights_[parity].data();
    // Rows without data read zeros in every segment: weighted, they give the zeros a cleared row
    // would hold.
    rowRuns_.clear();
    for (int32_t z = 0; z < depth_; ++z) {
        const int32_t slot = fieldSlot + z;
        for (int32_t k = 0; k < spectrumLines_; ++k) {
            const int32_t row = z * spectrumLines_ + k;
            const int32_t y = tileLines[row];
            const HalfStrip& half = *halves[y >= halfLines];
            const int32_t j = y >= halfLines ? y - halfLines : y;
            const bool hasData = slot < fields && half.hasData[slot * halfLines + j];
            if (hasData) {
                appendRow(rowRuns_, row, half.bins.data() + slot * halfRows_ + j / rowStride_, valueStride);
            } else {
                appendRow(rowRuns_, row, static_cast<const Complex*>(zeroRows_.data() + row), 0);
            }
            rowWeights_[2 * row] = rowWeights_[2 * row + 1] = hasData ? weights[row] : 0.0f;
        }
    }
}

void TransformPal::gatherTile(int32_t segment) {
    const auto weight = bandCount_ == NARROW_BAND ? weightRows<NARROW_BAND, RowRun<const Complex>>
                                                  : weightRows<0, RowRun<const Complex>>;
    weight(rowRuns_.data(), rowRuns_.size(), rowWeights_.data(), static_cast<size_t>(segment) * bandCount_, bandCount_,
           spectrumRows_, spectrum());
}

void TransformPal::forwardTile(int32_t field, int32_t line) {
    fftwf_execute(linesForward_);
    if (rowStride_ == 2) {
        // Fields whose data starts on the second tile line are shifted by one line.
        for (int32_t z = 0; z < depth_; ++z) {
            if (firstDataLine(field + z, line) == 0) continue;
            rotate(spectrum() + tileBin(z * spectrumLines_, 0), spectrumRows_, bandCount_, twiddleScale_.data(),
                   twiddleCross_.data(), spectrumLines_);
        }
    }
    if (fieldsForward_) fftwf_execute(fieldsForward_);
}

void TransformPal::inverseTile(int32_t field, int32_t line, int32_t zFirst, int32_t zEnd) {
    if (fieldsInverse_) fftwf_execute(fieldsInverse_);
    inverseLines(field, line, zFirst, zEnd);
}

void TransformPal::inverseLines(int32_t field, int32_t line, int32_t zFirst, int32_t zEnd) {
    for (int32_t z = zFirst; z < zEnd; ++z) {
        if (rowStride_ == 2 && firstDataLine(field + z, line) == 1) {
            rotate(filtered() + tileBin(z * spectrumLines_, 0), spectrumRows_, bandCount_, twiddleScale_.data(),
                   twiddleCrossInverse_.data(), spectrumLines_);
        }
        // Field z of a 3-D tile starts 16 bins (128 bytes) further in: the plan's SIMD alignment holds.
        fftwf_complex* lines = filtered_ + static_cast<size_t>(z) * spectrumLines_;
        fftwf_execute_dft(linesInverse_, lines, lines);
    }
}

void TransformPal::locateTargets(const std::array<HalfStrip*, 2>& halves, std::array<bool, 2> starts,
                                 int32_t fieldSlot, int32_t field, int32_t line, const Sweep& sweep) {
    const int32_t halfLines = height_ / 2;
    const int32_t parity = rowStride_ == 2 ? (field - line) & 1 : 0;
    const int32_t* tileLines = tileLines_[parity].data();
    const size_t valueStride = static_cast<size_t>(sweep.outputEnd - sweep.outputFirst) * halfRows_;
    targetRuns_.clear();
    startRuns_.clear();
    for (int32_t z = std::max(sweep.outputFirst - field, 0); z < std::min(sweep.outputEnd - field, depth_); ++z) {
        for (int32_t k = 0; k < spectrumLines_; ++k) {
            const int32_t row = z * spectrumLines_ + k;
            const int32_t y = tileLines[row];
            HalfStrip& half = *halves[y >= halfLines];
            const int32_t j = y >= halfLines ? y - halfLines : y;
            if (!half.hasData[(fieldSlot + z) * halfLines + j]) continue;
            const int32_t target = (field + z - sweep.outputFirst) * halfRows_ + j / rowStride_;
            appendRow(starts[y >= halfLines] ? startRuns_ : targetRuns_, row, half.filtered.data() + target, valueStride);
        }
    }
}

void TransformPal::scatterTile(int32_t segment) {
    const size_t first = static_cast<size_t>(segment) * bandCount_;
    addRows<false>(filtered(), spectrumRows_, targetRuns_.data(), targetRuns_.size(), first, bandCount_);
    addRows<true>(filtered(), spectrumRows_, startRuns_.data(), startRuns_.size(), first, bandCount_);
}

void TransformPal::applyThresholds() {
    kernels::keepMirrored(&spectrum_[0][0], &filtered_[0][0], magnitudes_.data(), partner_.data(), thresholdA_.data(),
                          thresholdB_.data(), partner_.size());
}

void TransformPal::overlayFFT(int32_t positionX, int32_t positionY, const std::vector<SourceField>& inputFields,
                              int32_t startIndex, int32_t endIndex,
                              std::vector<output::ComponentFrame>& componentFrames) {
    for (int32_t field = startIndex; field + 1 < endIndex; field += 2) {
        overlayFFTFrame(positionX, positionY, inputFields, field, componentFrames[(field - startIndex) / 2]);
    }
}

void TransformPal::overlayFFTFrame(int32_t positionX, int32_t positionY, const std::vector<SourceField>& inputFields,
                                   int32_t fieldIndex, output::ComponentFrame& componentFrame) {
    if (!configured_ || !componentFrame.hasChroma()) return;
    const TileOrigin origin = tileAt(fieldIndex, positionX, positionY);
    const int32_t segment = std::clamp((origin.sample - segmentStart(0)) / (width_ / 2), 0, segments_ - 1);
    std::vector<Complex> lineBins(static_cast<size_t>(segments_) * bandCount_);
    Complex* out = spectrum();
    for (int32_t z = 0; z < depth_; ++z) {
        const int32_t field = origin.field + z;
        for (int32_t k = 0; k < spectrumLines_; ++k) {
            const int32_t y = firstDataLine(field, origin.line) + k * rowStride_;
            const int32_t number = fieldLineOf(field, origin.line + y);
            const uint16_t* samples = number >= 0 ? fieldLine(inputFields, field, number) : nullptr;
            if (samples) transformLine(samples, lineBins.data(), 1);
            const float weight = samples ? static_cast<float>(windowFields_[z] * windowLines_[y]) : 0.0f;
            for (int32_t c = 0; c < bandCount_; ++c) {
                out[tileBin(z * spectrumLines_ + k, c)] = lineBins[segment * bandCount_ + c] * weight;
            }
        }
    }
    forwardTile(origin.field, origin.line);
    applyThresholds();

    int32_t top = 0;
    int32_t rows = 0;
    tileOutline(origin, top, rows);
    output::FrameCanvas canvas(componentFrame, videoParameters_, colorConversion_);
    canvas.drawRectangle(segmentStart(segment), top, width_, rows, canvas.rgb(0, 65535, 0));
    drawSpectra(componentFrame, segmentStart(segment) + width_ + 4, top);
}

void TransformPal::drawSpectra(output::ComponentFrame& frame, int32_t x, int32_t y) const {
    // Each bin is a 2 × 2 grey cell on a log scale; one column of cells per band column, one
    // block per field of the tile, the spectrum before the filter above the one after it.
    constexpr int32_t CELL = 2;
    const auto* before = reinterpret_cast<const Complex*>(spectrum_);
    const auto* after = reinterpret_cast<const Complex*>(filtered_);
    const size_t bins = partner_.size();
    double peak = 0.0;
    for (size_t i = 0; i < bins; ++i) peak = std::max(peak, static_cast<double>(std::abs(before[i])));
    const double scale = std::log1p(peak);
    output::FrameCanvas canvas(frame, videoParameters_, colorConversion_);
    const auto draw = [&](const Complex* spectrum, int32_t top) {
        for (int32_t z = 0; z < depth_; ++z) {
            for (int32_t line = 0; line < spectrumLines_; ++line) {
                for (int32_t column = 0; column < bandCount_; ++column) {
                    const double magnitude = std::abs(spectrum[tileBin(z * spectrumLines_ + line, column)]);
                    const double level = scale > 0.0 ? std::log1p(magnitude) / scale : 0.0;
                    canvas.fillRectangle(x + (z * (bandCount_ + 1) + column) * CELL, top + line * CELL, CELL, CELL,
                                         canvas.grey(static_cast<uint16_t>(std::clamp(level, 0.0, 1.0) * 65535)));
                }
            }
        }
    };
    draw(before, y);
    draw(after, y + (spectrumLines_ + 1) * CELL);
}

}  // namespace tsr::decoders::palcolour
