#include "base/simd.h"
#include "decoders/palcolour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>

#include "base/log.h"
#include "decoders/decoder.h"
#include "decoders/luma_noise_reduction.h"
#include "decoders/transform_pal.h"
#include "decoders/transform_pal_2d.h"
#include "decoders/transform_pal_3d.h"

namespace tsr::decoders::palcolour {
namespace {

// Neighbouring lines outside the active field lines read as zero.
constexpr std::array<uint16_t, MAX_LINE_WIDTH> BLACK_LINE_16{};
constexpr std::array<float, MAX_LINE_WIDTH> BLACK_LINE_FLOAT{};
constexpr int32_t NEIGHBOURHOOD_LINES = 7;

// 1.1 MHz / 0.93: the chroma bandwidth that sets the filter half-width.
constexpr double CHROMA_BANDWIDTH_HZ = 1182795.6989247312;
// 130000 / 128: bursts weaker than this are not amplified, so lines without burst fade to grey.
constexpr double MIN_BURST_AMPLITUDE = 1015.625;

enum Product { PS0, PS1, PS2, PS3, PC0, PC1, PC2, PC3 };

// Eight floats as one value, like simd::Double4. The products and the filter's sums are floats:
// their 24 bits hold sums of 16-bit samples far below the outputs' 16-bit rounding, and a vector
// takes twice the samples of doubles.
using Float8 = float __attribute__((vector_size(32)));
constexpr int32_t LANES = 8;

// One line's demodulation: the products (indexed by sample, valid H samples beyond the output
// range), the kernel, the references, the burst and where the results go.
struct LineFilter {
    std::array<const float*, 8> products;
    const std::array<float, 4>* kernel;
    int32_t halfWidth;
    LineWeights weights;
    const float* refSine;
    const float* refCosine;
    const uint16_t* composite;
    const double* chroma;  // the transform's chroma line, or null
    double bs;
    double bc;
    double vs;
    double* y;
    double* u;
    double* v;
};

using Short8 = uint16_t __attribute__((vector_size(16)));
using Int8 = int32_t __attribute__((vector_size(32)));

// Eight samples as 32-bit integers, which convert to float or double exactly and on vectors.
// By reference: a vector returned by value would change the plain build's ABI.
[[gnu::always_inline]] inline void widenSamples(Int8& wide, const uint16_t* in) {
    Short8 samples;
    std::memcpy(&samples, in, sizeof samples);
    wide = __builtin_convertvector(samples, Int8);
}

// Lane access that reads the same for one float and for eight.
template <typename T, typename Sample>
[[gnu::always_inline]] inline void loadLanes(T& v, const Sample* in) {
    if constexpr (std::is_same_v<T, float>) v = static_cast<float>(*in);
    else if constexpr (std::is_same_v<Sample, float>) std::memcpy(&v, in, sizeof v);
    else {
        Int8 wide;
        widenSamples(wide, in);
        v = __builtin_convertvector(wide, Float8);
    }
}

template <typename T>
[[gnu::always_inline]] inline void storeLanes(double* out, const T& v) {
    if constexpr (std::is_same_v<T, float>) *out = v;
    else {
        for (int32_t k = 0; k < LANES; ++k) out[k] = v[k];
    }
}

// The sum of a product at the two taps r and l: the kernel is symmetric, so each weight is
// applied once to both.
template <typename T>
[[gnu::always_inline]] inline void tapPair(T& sum, const float* product, int32_t r, int32_t l) {
    T right, left;
    loadLanes(right, product + r);
    loadLanes(left, product + l);
    sum = right + left;
}

// y = composite − chroma for eight samples, in double. All are loaded before the stores, which
// the compiler cannot prove apart from them.
[[gnu::always_inline]] inline void compositeMinusChroma(const uint16_t* composite, const double* chroma, double* y) {
    Int8 wide;
    widenSamples(wide, composite);
    simd::Double4 low, high;
    simd::load4(low, chroma);
    simd::load4(high, chroma + 4);
    low = __builtin_convertvector(__builtin_shufflevector(wide, wide, 0, 1, 2, 3), simd::Double4) - low;
    high = __builtin_convertvector(__builtin_shufflevector(wide, wide, 4, 5, 6, 7), simd::Double4) - high;
    simd::store4(y, low);
    simd::store4(y + 4, high);
}

// The six kernel-weighted sums of a filter step: same line, ±2, and ±1 with ±3, each for sine
// and cosine.
template <typename T>
struct TapSums {
    T s0{}, c0{}, s1{}, c1{}, s23{}, c23{};
};

// Adds the taps r and l of every product to the sums.
template <typename T>
[[gnu::always_inline]] inline void addTaps(TapSums<T>& sums, const std::array<float, 4>& k,
                                           const std::array<const float*, 8>& p, int32_t r, int32_t l) {
    T ps0, ps1, ps2, ps3, pc0, pc1, pc2, pc3;
    tapPair(ps0, p[PS0], r, l);
    tapPair(ps1, p[PS1], r, l);
    tapPair(ps2, p[PS2], r, l);
    tapPair(ps3, p[PS3], r, l);
    tapPair(pc0, p[PC0], r, l);
    tapPair(pc1, p[PC1], r, l);
    tapPair(pc2, p[PC2], r, l);
    tapPair(pc3, p[PC3], r, l);
    sums.s0 += k[0] * ps0;
    sums.c0 += k[0] * pc0;
    sums.s1 += k[1] * ps1;
    sums.c1 += k[1] * pc1;
    sums.s23 += k[2] * ps2 + k[3] * ps3;
    sums.c23 += k[2] * pc2 + k[3] * pc3;
}

// Filters the products of the samples i .. i + lanes − 1 (T is one float or eight). Every
// output is a combination of the six sums, so each product is weighted once; the normalisations
// apply to the sums. The sums stay in registers and take their taps in order, so every lane count
// gives the same bits. RemodulateLuma: luma is the composite minus the remodulated chroma (else
// the composite minus the transform's chroma, in doubles).
template <bool RemodulateLuma, typename T>
[[gnu::always_inline]] inline void filterSamples(const LineFilter& f, int32_t i) {
    TapSums<T> sums;
    // Tap 0 is the same sample from both sides: passed as such, it is loaded once. The kernel
    // is read by broadcasts, not as vectors of repeated weights: the loop runs short of loads.
    addTaps(sums, f.kernel[0], f.products, i, i);
    for (int32_t b = 1; b <= f.halfWidth; ++b) addTaps(sums, f.kernel[b], f.products, i + b, i - b);
    const auto& [s0, c0, s1, c1, s23, c23] = sums;
    const float neighbours = static_cast<float>(f.weights.neighbours);
    if constexpr (RemodulateLuma) {
        const float lumaFar = static_cast<float>(f.weights.lumaFar);
        T composite, a, b;
        loadLanes(composite, f.composite + i);
        loadLanes(a, f.refSine + i);
        loadLanes(b, f.refCosine + i);
        const T ys = s0 + lumaFar * s1;
        const T yc = c0 + lumaFar * c1;
        storeLanes(f.y + i, T(composite - static_cast<float>(f.weights.luma) * (ys * a + yc * b)));
    } else if constexpr (std::is_same_v<T, float>) {
        f.y[i] = f.composite[i] - f.chroma[i];
    } else {
        compositeMinusChroma(f.composite + i, f.chroma + i, f.y + i);
    }
    const float scale = static_cast<float>(f.weights.chroma);
    const float bs = static_cast<float>(f.bs);
    const float bc = static_cast<float>(f.bc);
    const T sameS = s0 + neighbours * s1;
    const T sameC = c0 + neighbours * c1;
    const T crossS = neighbours * s23;
    const T crossC = neighbours * c23;
    storeLanes(f.u + i, T(scale * ((sameS + crossC) * bs + (sameC - crossS) * bc)));
    storeLanes(f.v + i, T(scale * static_cast<float>(f.vs) * ((sameC + crossS) * bs - (sameS - crossC) * bc)));
}

// Samples [first, end), eight at a time. Built for AVX2 as well and picked at load time.
template <bool RemodulateLuma>
TSR_ROW_KERNEL
void filterLine(const LineFilter& filter, int32_t first, int32_t end) {
    // A copy the output stores cannot reach, so that its fields stay in registers.
    const LineFilter f = filter;
    int32_t i = first;
    for (; i + LANES <= end; i += LANES) filterSamples<RemodulateLuma, Float8>(f, i);
    for (; i < end; ++i) filterSamples<RemodulateLuma, float>(f, i);
}

// The products of a line and its neighbours with the reference carrier over samples [low, end),
// one output row per product. Restrict parameters let the compiler vectorise once inlined.
inline void carrierProducts(const float* __restrict above3, const float* __restrict above2,
                            const float* __restrict above1, const float* __restrict line,
                            const float* __restrict below1, const float* __restrict below2,
                            const float* __restrict below3, const float* __restrict sine,
                            const float* __restrict cosine, float* __restrict ps0, float* __restrict ps1,
                            float* __restrict ps2, float* __restrict ps3, float* __restrict pc0,
                            float* __restrict pc1, float* __restrict pc2, float* __restrict pc3, ptrdiff_t low,
                            ptrdiff_t end) {
    for (ptrdiff_t i = low; i < end; ++i) {
        const float x0 = line[i];
        const float x1 = -(above2[i] + below2[i]);
        const float x2 = above1[i] - below1[i];
        const float x3 = below3[i] - above3[i];
        ps0[i] = x0 * sine[i];
        ps1[i] = x1 * sine[i];
        ps2[i] = x2 * sine[i];
        ps3[i] = x3 * sine[i];
        pc0[i] = x0 * cosine[i];
        pc1[i] = x1 * cosine[i];
        pc2[i] = x2 * cosine[i];
        pc3[i] = x3 * cosine[i];
    }
}

// Built for AVX2 as well and picked at load time; `in` holds lines L − 3 .. L + 3.
TSR_ROW_KERNEL
void multiplyByCarrier(const std::array<const float*, 7>& in, const float* sine, const float* cosine,
                       const std::array<float*, 8>& p, ptrdiff_t low, ptrdiff_t end) {
    carrierProducts(in[0], in[1], in[2], in[3], in[4], in[5], in[6], sine, cosine, p[PS0], p[PS1], p[PS2], p[PS3],
                    p[PC0], p[PC1], p[PC2], p[PC3], low, end);
}

// Built for AVX2 as well and picked at load time.
template <typename Sample>
TSR_ROW_KERNEL
void toFloats(const Sample* __restrict in, float* __restrict out, ptrdiff_t low, ptrdiff_t end) {
    for (ptrdiff_t i = low; i < end; ++i) out[i] = static_cast<float>(in[i]);
}

}  // namespace

int32_t PalColour::Configuration::getThresholdsSize() const {
    if (chromaFilter == TRANSFORM_PAL_2D) return TransformPal2D::THRESHOLDS_SIZE;
    if (chromaFilter == TRANSFORM_PAL_3D) return TransformPal3D::THRESHOLDS_SIZE;
    return 0;
}

int32_t PalColour::Configuration::getLookBehind() const {
    return chromaFilter == TRANSFORM_PAL_3D ? TransformPal3D::LOOK_BEHIND : 0;
}

int32_t PalColour::Configuration::getLookAhead() const {
    return chromaFilter == TRANSFORM_PAL_3D ? TransformPal3D::LOOK_AHEAD : 0;
}

int32_t PalColour::Configuration::getReuseStride() const {
    return chromaFilter == TRANSFORM_PAL_3D ? TransformPal3D::REUSE_STRIDE : 1;
}

PalColour::PalColour() = default;
PalColour::~PalColour() = default;

void PalColour::shareKeptWork(PalColour& other) {
    if (transformPal_ && other.transformPal_) transformPal_->shareStashes(*other.transformPal_);
}

bool PalColour::updateConfiguration(const metadata::VideoParameters& videoParameters,
                                    const Configuration& configuration) {
    configured_ = false;
    const metadata::VideoParameters& p = videoParameters;
    if (!(p.sampleRate > 0.0) || !(p.fSC > 0.0) || p.fieldWidth <= 0 || p.fieldHeight <= 0) {
        log::fail() << "The PAL decoder needs a positive sample rate, subcarrier frequency and field size";
        return false;
    }
    videoParameters_ = videoParameters;
    configuration_ = configuration;

    transformPal_.reset();
    try {
        if (configuration_.chromaFilter == TRANSFORM_PAL_2D) transformPal_ = std::make_unique<TransformPal2D>();
        if (configuration_.chromaFilter == TRANSFORM_PAL_3D) transformPal_ = std::make_unique<TransformPal3D>();
        if (transformPal_) {
            const std::string& file = configuration_.transformThresholdsFile;
            if (!file.empty() && !readTransformThresholds(file, transformPal_->getThresholdsSize(),
                                                          configuration_.transformThresholds)) {
                return false;
            }
            if (!transformPal_->updateConfiguration(videoParameters_, configuration_.transformThreshold,
                                                    configuration_.transformThresholds,
                                                    configuration_.colorConversion)) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        throw;  // not a configuration the decoder rejects: the commit reports it as such
    } catch (const std::exception& e) {
        log::fail() << e.what();
        return false;
    }
    buildLookUpTables();
    configured_ = true;
    return true;
}

void PalColour::buildLookUpTables() {
    const metadata::VideoParameters& p = videoParameters_;
    const bool palM = p.fieldHeight == 263;
    const int32_t width = std::min(p.fieldWidth, MAX_LINE_WIDTH);
    refSine_.fill(0.0);
    refCosine_.fill(0.0);
    for (int32_t j = 0; j < width; ++j) {
        const double a = 2.0 * std::numbers::pi * j * p.fSC / p.sampleRate;
        // PAL-M references sit a quarter cycle away from PAL's.
        refSine_[j] = palM ? std::cos(a) : std::sin(a);
        refCosine_[j] = palM ? std::sin(a) : std::cos(a);
    }
    std::copy(refSine_.begin(), refSine_.end(), carrierSine_.begin());
    std::copy(refCosine_.begin(), refCosine_.end(), carrierCosine_.begin());

    const double ca = 0.5 * p.sampleRate / CHROMA_BANDWIDTH_HZ;
    const int32_t h = static_cast<int32_t>(ca);
    filterHalfWidth_ = h < 2 ? 1 : h;
    const auto w = [ca](double x) { return 1.0 + std::cos(std::numbers::pi * std::min(x, ca) / ca); };
    kernel_.assign(filterHalfWidth_ + 1, {});
    double sameLineSum = 0.0;
    double neighbourSum = 0.0;
    double farSum = 0.0;
    for (int32_t f = 0; f <= filterHalfWidth_; ++f) {
        const double fd = f;
        // Row 0 is taken twice (once from each side) by the filter, so it carries half weight.
        const double half = f == 0 ? 0.5 : 1.0;
        std::array<double, 4> k = {w(fd), w(std::sqrt(fd * fd + 16)), w(std::sqrt(fd * fd + 4)),
                                   w(std::sqrt(fd * fd + 36))};
        for (double& v : k) v *= half;
        sameLineSum += k[0];
        neighbourSum += k[1] + k[2] + k[3];
        farSum += k[1];
        std::copy(k.begin(), k.end(), kernel_[f].begin());
    }
    // Both kernels sum to one over a line's taps on both sides and the neighbours on both sides.
    constexpr double lumaFar = 0.2;
    weights_.neighbours = configuration_.simplePAL ? 0.0 : 1.0;
    weights_.lumaFar = lumaFar;
    weights_.chroma = -2.0 / (2 * (sameLineSum + 2 * weights_.neighbours * neighbourSum));
    weights_.luma = 2.0 / (2 * (sameLineSum + 2 * lumaFar * farSum));

    // Products reach H samples beyond the decoded samples, within the line.
    const int32_t lastSample = std::min(p.fieldWidth, MAX_LINE_WIDTH) - 1;
    outputEnd_ = std::min({p.activeVideoEnd, MAX_LINE_WIDTH, p.fieldWidth});
    productLow_ = std::max(p.activeVideoStart - filterHalfWidth_, 0);
    productHigh_ = std::min(p.activeVideoEnd + filterHalfWidth_, lastSample);
    productStride_ = static_cast<size_t>(MAX_LINE_WIDTH + 2 * filterHalfWidth_);
    products_.assign(8 * productStride_, 0.0F);
    lineRing_.assign(static_cast<size_t>(NEIGHBOURHOOD_LINES) * MAX_LINE_WIDTH, 0.0F);
}

void PalColour::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                             std::vector<output::ComponentFrame>& componentFrames) {
    if (!configured_) throw std::runtime_error("PalColour: decodeFrames before configuration");
    checkDecodeRequest(videoParameters_, inputFields, startIndex, endIndex, componentFrames);
    if (videoParameters_.activeVideoEnd > MAX_LINE_WIDTH) {
        log::debug() << "Warning: Tried to decode video outside max width!";
    }

    transformOutputs_.assign(static_cast<size_t>(endIndex - startIndex), nullptr);
    if (transformPal_) transformPal_->filterFields(inputFields, startIndex, endIndex, transformOutputs_);

    for (int32_t field = startIndex; field < endIndex; field += 2) {
        output::ComponentFrame& frame = componentFrames[(field - startIndex) / 2];
        const std::optional<output::PlaneWindow> written = writtenWindow();
        frame.init(videoParameters_, false, written, written);
        decodeField(inputFields[field], transformOutputs_[field - startIndex], 0, frame);
        decodeField(inputFields[field + 1], transformOutputs_[field + 1 - startIndex], 1, frame);
    }

    if (configuration_.showFFTs && transformPal_) {
        transformPal_->overlayFFT(configuration_.showPositionX, configuration_.showPositionY, inputFields,
                                  startIndex, endIndex, componentFrames);
    }
}

// Every active row, up to the widest decoded sample; nothing when no sample is decoded.
std::optional<output::PlaneWindow> PalColour::writtenWindow() const {
    if (outputEnd_ <= videoParameters_.activeVideoStart) return std::nullopt;
    output::PlaneWindow window = output::activeWindow(videoParameters_);
    window.endSample = outputEnd_;
    return window;
}

PalColour::LineInfo PalColour::detectBurst(int32_t fieldLine, const uint16_t* fieldData) const {
    const metadata::VideoParameters& p = videoParameters_;
    const auto line = [&](int32_t number) {
        if (number < 0 || number >= p.fieldHeight) return BLACK_LINE_16.data();
        return fieldData + static_cast<size_t>(number) * p.fieldWidth;
    };
    const uint16_t* in0 = line(fieldLine);
    const uint16_t* in1 = line(fieldLine - 1);
    const uint16_t* in2 = line(fieldLine - 2);
    const uint16_t* in3 = line(fieldLine + 2);
    const uint16_t* in4 = line(fieldLine + 1);

    const int32_t start = std::max(p.colourBurstStart, 0);
    const int32_t end = std::min({p.colourBurstEnd, p.fieldWidth, MAX_LINE_WIDTH});
    double s = 0.0, c = 0.0, so = 0.0, co = 0.0;
    for (int32_t i = start; i < end; ++i) {
        // Lines two apart carry the carrier inverted: this cancels luma and keeps the burst.
        const double g = (in0[i] - (in2[i] + in3[i]) / 2.0) / 2.0;
        const double h = (in4[i] - in1[i]) / 2.0;
        s += g * refSine_[i];
        c += g * refCosine_[i];
        so += h * refSine_[i];
        co += h * refCosine_[i];
    }
    if (end > start) {
        const double length = end - start;
        s /= length;
        c /= length;
        so /= length;
        co /= length;
    }

    LineInfo info;
    info.number = fieldLine;
    info.vs = (s - so) * (s - so) + (c - co) * (c - co) < 2.0 * (s * s + c * c) ? 1.0 : -1.0;
    const double bs = (s - co) / 2.0;
    const double bc = (c + so) / 2.0;
    const double norm = std::max(std::sqrt(bs * bs + bc * bc), MIN_BURST_AMPLITUDE);
    info.bs = bs / norm;
    info.bc = bc / norm;
    return info;
}

template <typename Sample>
void PalColour::admitLines(const Sample* fieldData, int32_t fieldLine, FieldLines range) {
    const int32_t from = fieldLine == range.first ? fieldLine : fieldLine + 3;
    for (int32_t number = from; number <= std::min(fieldLine + 3, range.last); ++number) {
        float* row = lineRing_.data() + static_cast<size_t>(number % NEIGHBOURHOOD_LINES) * MAX_LINE_WIDTH;
        toFloats(fieldData + static_cast<size_t>(number) * videoParameters_.fieldWidth, row, productLow_,
                 ptrdiff_t{productHigh_} + 1);
    }
}

PalColour::Neighbourhood<float> PalColour::neighbourhood(int32_t fieldLine, FieldLines range) const {
    Neighbourhood<float> lines;
    for (int32_t d = -3; d <= 3; ++d) {
        const int32_t number = fieldLine + d;
        const bool inside = number >= range.first && number <= range.last;
        lines[d + 3] = inside ? lineRing_.data() + static_cast<size_t>(number % NEIGHBOURHOOD_LINES) * MAX_LINE_WIDTH
                              : BLACK_LINE_FLOAT.data();
    }
    return lines;
}

void PalColour::decodeField(const SourceField& field, const double* chroma, int32_t parity,
                            output::ComponentFrame& frame) {
    const FieldLines range = activeFieldLines(videoParameters_, parity);
    if (outputEnd_ <= videoParameters_.activeVideoStart) return;
    const double theta = configuration_.chromaPhase * std::numbers::pi / 180.0;
    const double gain = configuration_.chromaGain;
    const uint16_t* fieldData = field.data.data();
    const size_t width = static_cast<size_t>(videoParameters_.fieldWidth);

    for (int32_t fieldLine = range.first; fieldLine <= range.last; ++fieldLine) {
        LineInfo line = detectBurst(fieldLine, fieldData);
        const double bs = line.bs;
        const double bc = line.bc;
        line.bs = gain * (std::cos(theta) * bs - std::sin(theta) * bc);
        line.bc = gain * (std::sin(theta) * bs + std::cos(theta) * bc);

        const double* chromaLine = nullptr;
        if (chroma) {
            admitLines(chroma, fieldLine, range);
            chromaLine = chroma + fieldLine * width;
        } else {
            admitLines(fieldData, fieldLine, range);
        }
        formProducts(neighbourhood(fieldLine, range));
        const int32_t row = 2 * fieldLine + parity;
        decodeLine(fieldData + fieldLine * width, chromaLine, line, frame.yRow(row), frame.uRow(row),
                   frame.vRow(row));
        if (configuration_.yNRLevel > 0.0) doYNR(frame.yRow(row));
    }
}

void PalColour::formProducts(const Neighbourhood<float>& in) {
    const int32_t h = filterHalfWidth_;
    std::array<float*, 8> p;
    for (int32_t k = 0; k < 8; ++k) p[k] = products_.data() + k * productStride_ + h - productLow_;
    multiplyByCarrier(in, carrierSine_.data(), carrierCosine_.data(), p, productLow_, ptrdiff_t{productHigh_} + 1);
    // The kernel's taps stop at the ends of the product range: repeat the edge products instead.
    for (float* row : p) {
        std::fill(row + productLow_ - h, row + productLow_, row[productLow_]);
        std::fill(row + productHigh_ + 1, row + productHigh_ + 1 + h, row[productHigh_]);
    }
}

void PalColour::decodeLine(const uint16_t* composite, const double* chroma, const LineInfo& line, double* yRow,
                           double* uRow, double* vRow) const {
    LineFilter filter{{}, kernel_.data(), filterHalfWidth_, weights_, carrierSine_.data(), carrierCosine_.data(),
                      composite, chroma, line.bs, line.bc, line.vs, yRow, uRow, vRow};
    for (int32_t k = 0; k < 8; ++k) {
        filter.products[k] = products_.data() + k * productStride_ + filterHalfWidth_ - productLow_;
    }
    if (chroma) {
        filterLine<false>(filter, videoParameters_.activeVideoStart, outputEnd_);
    } else {
        filterLine<true>(filter, videoParameters_.activeVideoStart, outputEnd_);
    }
}

void PalColour::doYNR(double* row) {
    const metadata::VideoParameters& p = videoParameters_;
    const double threshold = configuration_.yNRLevel * ((p.white16bIre - p.black16bIre) / 100);
    filter::coredHighPassSubtract(filter::f_nrpal, row, p.activeVideoStart, outputEnd_, threshold, nrScratch_);
}

}  // namespace tsr::decoders::palcolour
