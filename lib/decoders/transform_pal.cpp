#include "decoders/transform_pal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "api/log.h"
#include "decoders/fftw_planner.h"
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

int32_t positiveModulo(int32_t a, int32_t n) { return ((a % n) + n) % n; }

double squaredMagnitude(const fftw_complex& c) { return c[0] * c[0] + c[1] * c[1]; }

void copyComplex(const fftw_complex& from, fftw_complex& to) {
    to[0] = from[0];
    to[1] = from[1];
}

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

TransformPal::TransformPal(int32_t width, int32_t height, int32_t depth, int32_t mirrorLine, int32_t mirrorField)
    : width_(width),
      height_(height),
      depth_(depth),
      xComplex_(width / 2 + 1),
      bandFirst_(width / 8),
      bandCount_(width / 4 + 1),
      mirrorLine_(mirrorLine),
      mirrorField_(mirrorField),
      thresholdsSize_((xComplex_ / 4 + 1) * height * depth),
      windowSamples_(window(width)),
      windowLines_(window(height)),
      windowFields_(window(depth)) {
    const int32_t rows = height_ * depth_;
    rowReal_ = fftw_alloc_real(width_);
    rowComplex_ = fftw_alloc_complex(xComplex_);
    spectrum_ = fftw_alloc_complex(static_cast<size_t>(rows) * bandCount_);
    filtered_ = fftw_alloc_complex(static_cast<size_t>(rows) * bandCount_);

    // The band columns of every row are transformed over lines (and fields) in place; estimate
    // planning keeps the results reproducible from run to run.
    const int rank = depth_ > 1 ? 2 : 1;
    const int sizes[2] = {depth_ > 1 ? depth_ : height_, height_};
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        rowForward_ = fftw_plan_dft_r2c_1d(width_, rowReal_, rowComplex_, FFTW_ESTIMATE);
        rowInverse_ = fftw_plan_dft_c2r_1d(width_, rowComplex_, rowReal_, FFTW_ESTIMATE);
        bandForward_ = fftw_plan_many_dft(rank, sizes, bandCount_, spectrum_, nullptr, bandCount_, 1, spectrum_,
                                          nullptr, bandCount_, 1, FFTW_FORWARD, FFTW_ESTIMATE);
        bandInverse_ = fftw_plan_many_dft(rank, sizes, bandCount_, filtered_, nullptr, bandCount_, 1, filtered_,
                                          nullptr, bandCount_, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    if (!rowReal_ || !rowComplex_ || !spectrum_ || !filtered_ || !rowForward_ || !rowInverse_ || !bandForward_ ||
        !bandInverse_) {
        release();
        throw std::runtime_error("Transform PAL: FFTW could not set up its transforms");
    }
}

TransformPal::~TransformPal() { release(); }

void TransformPal::release() {
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        for (fftw_plan* plan : {&rowForward_, &rowInverse_, &bandForward_, &bandInverse_}) {
            if (*plan) fftw_destroy_plan(*plan);
            *plan = nullptr;
        }
    }
    fftw_free(rowReal_);
    fftw_free(rowComplex_);
    fftw_free(spectrum_);
    fftw_free(filtered_);
    rowReal_ = nullptr;
    rowComplex_ = spectrum_ = filtered_ = nullptr;
}

int32_t TransformPal::tileStart(int32_t position, int32_t firstStart, int32_t step) {
    const int32_t offset = position - firstStart;
    const int32_t tiles = offset >= 0 ? offset / step : -((-offset + step - 1) / step);
    return firstStart + tiles * step;
}

std::vector<double> TransformPal::window(int32_t n) {
    std::vector<double> w(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) w[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / n);
    return w;
}

bool TransformPal::updateConfiguration(const metadata::VideoParameters& videoParameters, double threshold,
                                       const std::vector<double>& thresholds,
                                       const color::ColorConversion& colorConversion) {
    if (!thresholds.empty() && static_cast<int32_t>(thresholds.size()) < thresholdsSize_) {
        log::fail() << "Transform PAL needs" << thresholdsSize_ << "thresholds, got" << thresholds.size();
        return false;
    }
    videoParameters_ = videoParameters;
    colorConversion_ = colorConversion;
    // Magnitudes are compared squared.
    if (thresholds.empty()) {
        thresholds_.assign(thresholdsSize_, threshold * threshold);
    } else {
        thresholds_.resize(thresholdsSize_);
        for (int32_t i = 0; i < thresholdsSize_; ++i) thresholds_[i] = thresholds[i] * thresholds[i];
    }
    configured_ = true;
    return true;
}

void TransformPal::filterFields(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                                std::vector<const double*>& outputs) {
    if (!configured_) throw std::runtime_error("Transform PAL: filterFields before configuration");
    const size_t count = static_cast<size_t>(std::max(endIndex - startIndex, 0));
    const size_t fieldSize = static_cast<size_t>(videoParameters_.fieldWidth) * videoParameters_.fieldHeight;
    outputs_.resize(count);
    outputs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        outputs_[i].assign(fieldSize, 0.0);
        outputs[i] = outputs_[i].data();
    }
    filterTiles(inputFields, startIndex, endIndex);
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
    loadTile(inputFields, origin);
    forwardBand();
    applyThresholds();
    int32_t top = 0;
    int32_t rows = 0;
    tileOutline(origin, top, rows);
    output::FrameCanvas canvas(componentFrame, videoParameters_, colorConversion_);
    canvas.drawRectangle(origin.sample, top, width_, rows, canvas.rgb(0, 65535, 0));
    drawSpectra(componentFrame, origin.sample + width_ + 4, top);
}

void TransformPal::drawSpectra(output::ComponentFrame& frame, int32_t x, int32_t y) const {
    // Each bin is a 2 × 2 grey cell on a log scale; one column of cells per band column, one
    // block per field of the tile, the spectrum before the filter above the one after it.
    constexpr int32_t CELL = 2;
    const int32_t rows = height_ * depth_;
    double peak = 0.0;
    for (int32_t i = 0; i < rows * bandCount_; ++i) peak = std::max(peak, squaredMagnitude(spectrum_[i]));
    const double scale = std::log1p(std::sqrt(peak));
    output::FrameCanvas canvas(frame, videoParameters_, colorConversion_);
    const auto draw = [&](const fftw_complex* bins, int32_t top) {
        for (int32_t z = 0; z < depth_; ++z) {
            for (int32_t line = 0; line < height_; ++line) {
                for (int32_t column = 0; column < bandCount_; ++column) {
                    const double magnitude = std::sqrt(squaredMagnitude(bins[(z * height_ + line) * bandCount_ + column]));
                    const double level = scale > 0.0 ? std::log1p(magnitude) / scale : 0.0;
                    canvas.fillRectangle(x + (z * (bandCount_ + 1) + column) * CELL, top + line * CELL, CELL, CELL,
                                         canvas.grey(static_cast<uint16_t>(std::clamp(level, 0.0, 1.0) * 65535)));
                }
            }
        }
    };
    draw(spectrum_, y);
    draw(filtered_, y + (height_ + 1) * CELL);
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

void TransformPal::loadRow(int32_t row, const uint16_t* line, int32_t sample, double weight) {
    const int32_t lineWidth = videoParameters_.fieldWidth;
    const double* w = windowSamples_.data();
    if (sample >= 0 && sample + width_ <= lineWidth) {
        for (int32_t j = 0; j < width_; ++j) rowReal_[j] = line[sample + j] * (weight * w[j]);
    } else {
        const double black = videoParameters_.black16bIre;
        for (int32_t j = 0; j < width_; ++j) {
            const int32_t x = sample + j;
            const double value = x >= 0 && x < lineWidth ? line[x] : black;
            rowReal_[j] = value * (weight * w[j]);
        }
    }
    fftw_execute(rowForward_);
    fftw_complex* band = spectrum_ + static_cast<size_t>(row) * bandCount_;
    for (int32_t c = 0; c < bandCount_; ++c) copyComplex(rowComplex_[bandFirst_ + c], band[c]);
}

void TransformPal::clearRow(int32_t row) {
    fftw_complex* band = spectrum_ + static_cast<size_t>(row) * bandCount_;
    for (int32_t c = 0; c < bandCount_; ++c) band[c][0] = band[c][1] = 0.0;
}

void TransformPal::forwardBand() { fftw_execute(bandForward_); }

void TransformPal::applyThresholds() {
    const int32_t rows = height_ * depth_;
    std::fill_n(&filtered_[0][0], static_cast<size_t>(rows) * bandCount_ * 2, 0.0);
    const int32_t carrier = width_ / 4;
    const int32_t slotsPerRow = carrier - bandFirst_ + 1;
    const double* t = thresholds_.data();
    for (int32_t z = 0; z < depth_; ++z) {
        const int32_t zMirror = positiveModulo(mirrorField_ - z, depth_);
        for (int32_t y = 0; y < height_; ++y) {
            const int32_t yMirror = positiveModulo(mirrorLine_ - y, height_);
            const int32_t row = z * height_ + y;
            const int32_t mirrorRow = zMirror * height_ + yMirror;
            for (int32_t x = bandFirst_; x <= carrier; ++x) {
                const int32_t a = row * bandCount_ + (x - bandFirst_);
                const int32_t b = mirrorRow * bandCount_ + (width_ / 2 - x - bandFirst_);
                if (a == b) {
                    copyComplex(spectrum_[a], filtered_[a]);
                    continue;
                }
                const double threshold = t[row * slotsPerRow + (x - bandFirst_)];
                const double ma = squaredMagnitude(spectrum_[a]);
                const double mb = squaredMagnitude(spectrum_[b]);
                if (mb >= threshold * ma && ma >= threshold * mb) {
                    copyComplex(spectrum_[a], filtered_[a]);
                    copyComplex(spectrum_[b], filtered_[b]);
                }
            }
        }
    }
}

void TransformPal::filterTile() {
    forwardBand();
    applyThresholds();
    fftw_execute(bandInverse_);
}

void TransformPal::addRow(int32_t row, double* line, int32_t sample) {
    std::fill_n(&rowComplex_[0][0], static_cast<size_t>(xComplex_) * 2, 0.0);
    const fftw_complex* band = filtered_ + static_cast<size_t>(row) * bandCount_;
    for (int32_t c = 0; c < bandCount_; ++c) copyComplex(band[c], rowComplex_[bandFirst_ + c]);
    fftw_execute(rowInverse_);
    const double scale = 1.0 / (static_cast<double>(width_) * height_ * depth_);
    const int32_t first = std::max(videoParameters_.activeVideoStart - sample, 0);
    const int32_t end = std::min(videoParameters_.activeVideoEnd - sample, width_);
    for (int32_t j = first; j < end; ++j) line[sample + j] += rowReal_[j] * scale;
}

}  // namespace tsr::decoders::palcolour
