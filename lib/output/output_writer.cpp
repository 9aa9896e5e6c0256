/*
 * Converts the active window of a component frame into padded output planes, as 16-bit or float
 * samples, in YCbCr, grey or RGB. updateConfiguration must run first: it derives the active size,
 * padding, output size and colour factors that the other methods read. Each conversion checks the
 * frame against that window, writes the padding, then runs a row kernel over the active rows.
 * 4:4:0 output differs in that its chroma rows are picked from each frame, so the plane heights
 * are known only during the conversion and are returned as a layout.
 */
#include "output/output_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/log.h"
#include "output/conversion_kernels.h"
#include "output/picture_facts.h"
#include "output/yuv440_rows.h"

namespace tsr::output {
namespace {

// Padding values. They equal the offsets in scale16, so padding matches what a black luma sample
// and a zero chroma sample convert to; change both together.
constexpr uint16_t kBlackLuma16 = 4096;
constexpr uint16_t kNeutralChroma16 = 32768;

// The 16-bit limits of each clamp mode; RGB48 ignores them.
struct Range16 {
    double lumaLo, lumaHi, chromaLo, chromaHi;
};

// LegalRgbSdr is nominal black to white for luma, 4096 + 56064 = 60160, and half the chroma scale
// either side of neutral, 32768 ± 28672. Modes without a case of their own, LegalRgbHdr among
// them, are held only by the 16-bit range.
Range16 range16(OutputClamp clamp) {
    switch (clamp) {
        case OutputClamp::LegalRgbSdr: return {4096.0, 60160.0, 4096.0, 61440.0};
        case OutputClamp::LegalYcbcrBt601: return {256.0, 65216.0, 256.0, 65216.0};
        default: return {0.0, 65535.0, 0.0, 65535.0};
    }
}

// The BT.601 16-bit range 256 .. 65216 in float units.
constexpr double kBt601LumaLo = -0.06849315;
// Luma limits follow from the scale in scale16: (256 - 4096) / 56064 = -0.0685 and (65216 - 4096)
// / 56064 = 1.0902.
constexpr double kBt601LumaHi = 1.0901827;
// Chroma is centred on 32768, which is not the middle of 256 .. 65216, so the limits are not
// symmetric: -32512 / 57344 = -0.5670 and 32448 / 57344 = 0.5658.
constexpr double kBt601ChromaLo = -0.56696427;
constexpr double kBt601ChromaHi = 0.56584823;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Clamp limits in float units, where black is 0, white is 1 and nominal chroma runs from -0.5 to
// 0.5.
struct RangeFloat {
    float lumaLo, lumaHi, chromaLo, chromaHi;
};

RangeFloat rangeFloat(OutputClamp clamp) {
    switch (clamp) {
        case OutputClamp::LegalRgbSdr: return {0.0f, 1.0f, -0.5f, 0.5f};
        case OutputClamp::LegalYcbcrBt601:
            return {static_cast<float>(kBt601LumaLo), static_cast<float>(kBt601LumaHi),
                    static_cast<float>(kBt601ChromaLo), static_cast<float>(kBt601ChromaHi)};
        // Infinite limits leave the value unclamped, so samples below black or above white survive
        // in float output.
        default: return {-kInf, kInf, -kInf, kInf};
    }
}

// Mode 3 lets each RGB channel reach what the BT.601 YCbCr box can produce.
kernels::RgbFloatBounds rgbFloatBounds(OutputClamp clamp, const color::ColorConversion& c) {
    switch (clamp) {
        case OutputClamp::LegalRgbSdr: return {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
        case OutputClamp::LegalRgbHdr: return {{0.0f, 0.0f, 0.0f}, {kInf, kInf, kInf}};
        case OutputClamp::LegalYcbcrBt601: {
            // Green depends on both colour differences, so its reach is the sum of the Cb and Cr
            // weights, each carried over to green by division by kG.
            const double g = (c.kB * c.twoOneMinusKb + c.kR * c.twoOneMinusKr) / c.kG;
            const auto f = [](double x) { return static_cast<float>(x); };
            // Red and blue are lowest at the lowest luma with the lowest chroma. Green falls as
            // chroma rises, so its lower bound pairs the lowest luma with the highest chroma, and
            // its upper bound the highest luma with the lowest chroma.
            return {{f(kBt601LumaLo - c.twoOneMinusKr * -kBt601ChromaLo),
                     f(kBt601LumaLo - g * kBt601ChromaHi),
                     f(kBt601LumaLo - c.twoOneMinusKb * -kBt601ChromaLo)},
                    {f(kBt601LumaHi + c.twoOneMinusKr * kBt601ChromaHi),
                     f(kBt601LumaHi + g * -kBt601ChromaLo),
                     f(kBt601LumaHi + c.twoOneMinusKb * kBt601ChromaHi)}};
        }
        default: return {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
    }
}

// Grows size one step at a time to a multiple: a step from an odd size goes before, from an
// even size after. Counted in closed form so that no multiple can make it loop for long; a size
// that would leave the 32-bit range stays as it is.
void growToMultiple(int32_t size, int32_t multiple, int32_t& before, int32_t& after) {
    // Cleared first, so that the early returns below mean no padding: a multiple under 2, a
    // negative size, or a result that would not fit.
    before = after = 0;
    if (multiple < 2 || size < 0) return;
    // The outer remainder turns a full multiple into 0 steps when the size already fits. Size 485
    // with multiple 8 needs 8 - 5 = 3 steps.
    const int64_t steps = (multiple - int64_t{size} % multiple) % multiple;
    if (size + steps > INT32_MAX) return;
    // The steps alternate sides because each one flips the parity, so the first side gets the
    // extra step. For 485 the three steps go before, after, before: 2 before and 1 after, giving
    // 488.
    const int32_t first = static_cast<int32_t>((steps + 1) / 2), second = static_cast<int32_t>(steps / 2);
    if (size % 2 != 0) {
        before = first;
        after = second;
    } else {
        before = second;
        after = first;
    }
}

// end − start, without overflow for parameters no commit has checked.
int32_t clampedDifference(int64_t end, int64_t start) {
    // The result may be negative for a reversed window. It is kept as it is here; checkFrame
    // refuses such a window when a frame arrives.
    return static_cast<int32_t>(std::clamp<int64_t>(end - start, INT32_MIN, INT32_MAX));
}

enum class Plane { Luma, Cb, Cr };

const std::vector<double>& samplesOf(const ComponentFrame& frame, Plane plane) {
    return plane == Plane::Luma ? frame.y : plane == Plane::Cb ? frame.u : frame.v;
}

// Span from black to white in frame sample units. Luma and chroma are both divided by it, which
// makes the output independent of the source levels.
double lumaRange(const metadata::VideoParameters& params) {
    return static_cast<double>(params.white16bIre - params.black16bIre);
}

// Builds the kernel constants for one plane; the initialisers follow the field order of Scale16.
// The clamp limits come from the configured mode, the span and black level from the video
// parameters.
kernels::Scale16 scale16(const OutputWriter& writer, Plane plane) {
    const metadata::VideoParameters& params = writer.videoParameters();
    const Range16 r = range16(writer.configuration().outputClamp);
    const double span = lumaRange(params);
    switch (plane) {
        // A sample at black gives 4096 and one at white gives 4096 + 56064 = 60160. Chroma has no
        // bias, so a zero sample lands on 32768.
        case Plane::Luma: return {double(params.black16bIre), 56064.0, 1.0, span, 4096.0, r.lumaLo, r.lumaHi};
        case Plane::Cb: return {0.0, 57344.0, writer.colorConversion().uToCb, span, 32768.0, r.chromaLo, r.chromaHi};
        default: return {0.0, 57344.0, writer.colorConversion().vToCr, span, 32768.0, r.chromaLo, r.chromaHi};
    }
}

// Float counterpart of scale16 without scale or offset: black becomes 0, white becomes 1 and zero
// chroma stays 0.
kernels::ScaleFloat scaleFloat(const OutputWriter& writer, Plane plane) {
    const metadata::VideoParameters& params = writer.videoParameters();
    const RangeFloat r = rangeFloat(writer.configuration().outputClamp);
    const double span = lumaRange(params);
    switch (plane) {
        case Plane::Luma: return {double(params.black16bIre), 1.0, span, r.lumaLo, r.lumaHi};
        case Plane::Cb: return {0.0, writer.colorConversion().uToCb, span, r.chromaLo, r.chromaHi};
        default: return {0.0, writer.colorConversion().vToCr, span, r.chromaLo, r.chromaHi};
    }
}

// Runs a row kernel over active rows. Without a row list, output row topPadding + k takes
// active row k; with one (4:4:0 chroma), output row k takes active row rows[k]. The absent chroma
// of a luma-only frame is the kernel's value of a zero sample, filled.
template <typename Out, typename Kernel>
void convertRows(const OutputWriter& writer, const ComponentFrame& frame, Plane plane, PlaneTarget<Out> out,
                 const std::vector<int32_t>* rows, Kernel kernel) {
    const metadata::VideoParameters& params = writer.videoParameters();
    const std::vector<double>& src = samplesOf(frame, plane);
    const int32_t count = rows ? static_cast<int32_t>(rows->size()) : writer.activeHeight();
    // Padding rows above the picture exist only in full-height planes. A plane with a row list
    // starts directly with its first listed row.
    const int32_t top = rows ? 0 : writer.topPadding();
    // Only chroma can be empty here, since checkFrame demands a full luma plane. The 4:4:0 paths
    // demand chroma as well, so they do not take this branch.
    if (src.empty()) {
        const double zero = 0.0;
        Out neutral{};
        // Converting a single zero sample gives the fill value with the same offset, rounding and
        // clamp as real chroma, for either output type.
        kernel(&zero, &neutral, 1);
        for (int32_t k = 0; k < count; ++k) {
            Out* row = out.data + static_cast<size_t>(top + k) * out.stride + writer.leftPadding();
            std::fill(row, row + writer.activeWidth(), neutral);
        }
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        // Listed rows count from the first active line, not from the top of the frame.
        const int32_t frameRow = params.firstActiveFrameLine + (rows ? (*rows)[k] : k);
        // The input steps by the full frame width while the output steps by the target's stride.
        // Nothing is bounds-checked here, so checkFrame must have accepted the frame.
        const double* in = src.data() + static_cast<size_t>(frameRow) * frame.width + params.activeVideoStart;
        kernel(in, out.data + static_cast<size_t>(top + k) * out.stride + writer.leftPadding(), writer.activeWidth());
    }
}

// The type of the target selects the overload and with it the kernel. The constants are worked out
// once per plane and shared by its rows.
void convertPlane(const OutputWriter& writer, const ComponentFrame& frame, Plane plane, PlaneTarget<uint16_t> out,
                  const std::vector<int32_t>* rows = nullptr) {
    const kernels::Scale16 s = scale16(writer, plane);
    convertRows(writer, frame, plane, out, rows,
                [&s](const double* in, uint16_t* dst, int32_t n) { kernels::toU16(in, dst, n, s); });
}

void convertPlane(const OutputWriter& writer, const ComponentFrame& frame, Plane plane, PlaneTarget<float> out,
                  const std::vector<int32_t>* rows = nullptr) {
    const kernels::ScaleFloat s = scaleFloat(writer, plane);
    convertRows(writer, frame, plane, out, rows,
                [&s](const double* in, float* dst, int32_t n) { kernels::toFloat(in, dst, n, s); });
}

kernels::RgbMatrix rgbMatrix(const color::ColorConversion& c) { return {c.vToR, c.uToG, c.vToG, c.uToB}; }

// Y plane black, everything after it neutral chroma.
void fillPlanarBlack(std::vector<uint16_t>& out, size_t lumaSize) {
    // The minimum keeps the split inside the buffer when it is shorter than one luma plane; then
    // all of it is filled as luma.
    const auto split = out.begin() + static_cast<std::ptrdiff_t>(std::min(lumaSize, out.size()));
    std::fill(out.begin(), split, kBlackLuma16);
    std::fill(split, out.end(), kNeutralChroma16);
}

// Writes value around the active picture of one plane of `rows` rows, `top` and `bottom` of
// them padding; packed is the number of interleaved channels. Only the padding is written, so
// the active samples are not stored twice.
template <typename T>
void fillPadding(const OutputWriter& writer, PlaneTarget<T> plane, int32_t rows, int32_t top, int32_t bottom, T value,
                 int32_t packed = 1) {
    // Widths are counted in elements, not pixels. For RGB with 758 active pixels and one padding
    // pixel on each side, left is 3, activeEnd is 3 + 2274 = 2277 and width is 2280. Elements
    // between width and the stride are not touched.
    const size_t width = static_cast<size_t>(writer.outputWidth()) * packed;
    const size_t left = static_cast<size_t>(writer.leftPadding()) * packed;
    const size_t activeEnd = left + static_cast<size_t>(writer.activeWidth()) * packed;
    for (int32_t r = 0; r < rows; ++r) {
        T* row = plane.data + r * plane.stride;
        if (r < top || r >= rows - bottom) {
            std::fill(row, row + width, value);
        } else {
            std::fill(row, row + left, value);
            std::fill(row + activeEnd, row + width, value);
        }
    }
}

template <typename T>
void padFullPlane(const OutputWriter& writer, PlaneTarget<T> plane, T value, int32_t packed = 1) {
    fillPadding(writer, plane, writer.outputHeight(), writer.topPadding(), writer.bottomPadding(), value, packed);
}

// 4:4:0 chroma planes have only left and right padding.
template <typename T>
void padChromaRows(const OutputWriter& writer, PlaneTarget<T> plane, size_t rows, T value) {
    fillPadding(writer, plane, static_cast<int32_t>(rows), 0, 0, value);
}

// Float planes are sized without clearing: the conversion writes every sample, padding included.
PlaneTarget<float> sizeFloatPlane(const OutputWriter& writer, FloatPlane& plane, size_t rows) {
    plane.resize(rows * static_cast<size_t>(writer.outputWidth()));
    return {plane.data(), static_cast<size_t>(writer.outputWidth())};
}

// Active rows chosen for each chroma plane, in output order. The two lists may differ in length,
// so Cb and Cr planes may differ in height.
struct Woven440 {
    std::vector<int32_t> cb;
    std::vector<int32_t> cr;
};

// Needs a frame that checkFrame accepted with chroma required. Cb and Cr are woven separately,
// each from its own gathered rows.
Woven440 chromaRows440(const OutputWriter& writer, const ComponentFrame& frame) {
    const Rows440 rows = gather440Rows(frame, writer.videoParameters().firstActiveFrameLine,
                                       writer.activeHeight(), writer.topPadding());
    return {weave440(rows.cb, "Cb"), weave440(rows.cr, "Cr")};
}

// Reports both chroma heights and the output luma row each plane starts from. The lists hold
// active rows, so the top padding is added: first row 1 with 2 padding rows gives 3. An empty list
// reports 0.
OutputWriter::Layout440 layoutOf(const Woven440& rows, int32_t topPadding) {
    return {static_cast<int32_t>(rows.cb.size()), static_cast<int32_t>(rows.cr.size()),
            rows.cb.empty() ? 0 : rows.cb.front() + topPadding,
            rows.cr.empty() ? 0 : rows.cr.front() + topPadding};
}

}  // namespace

std::string pixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGB48: return "RGB48";
        case PixelFormat::YUV444P16: return "YUV444P16";
        case PixelFormat::GRAY16: return "GRAY16";
        case PixelFormat::YUV440P16: return "YUV440P16";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new format lacks a name.
    return "unknown";
}

// Call before any other method, and again whenever the parameters change. The order inside
// matters: the padding is computed from the active size, and the output size from both. The window
// itself is not validated here, because that needs the frame's dimensions.
void OutputWriter::updateConfiguration(const metadata::VideoParameters& videoParameters,
                                       const Configuration& configuration) {
    config_ = configuration;
    params_ = videoParameters;
    conversion_ = color::resolveColorConversion(configuration.colorDifferencePrecision,
                                                configuration.broadcastScalingPrecision);
    activeWidth_ = clampedDifference(params_.activeVideoEnd, params_.activeVideoStart);
    activeHeight_ = clampedDifference(params_.lastActiveFrameLine + int64_t{1}, params_.firstActiveFrameLine);
    growToMultiple(activeWidth_, config_.paddingAmount, leftPadding_, rightPadding_);
    growToMultiple(activeHeight_, config_.paddingAmount, topPadding_, bottomPadding_);
    outputWidth_ = activeWidth_ + leftPadding_ + rightPadding_;
    outputHeight_ = activeHeight_ + topPadding_ + bottomPadding_;
    // One active row of zeros that chromaRow hands out in place of missing chroma. A negative
    // width gives an empty row instead of a huge allocation.
    zeroRow_.assign(static_cast<size_t>(std::max(activeWidth_, 0)), 0.0);
}

std::string OutputWriter::getPixelName() const { return pixelFormatName(config_.pixelFormat); }

void OutputWriter::printOutputInfo() const {
    // Two interlaced fields share one line less than twice the field height: 263 gives 525.
    log::info() << "Input video of" << params_.fieldWidth << "x" << 2 * int64_t{params_.fieldHeight} - 1
                << "will be colourised and trimmed to" << outputWidth_ << "x" << outputHeight_
                << getPixelName() << "frames";
}

// Returns an empty string when y4m is off. With y4m on, only YUV444P16 and GRAY16 have a colour
// tag; the other formats throw, so the caller must be ready for an exception before any frame is
// written.
std::string OutputWriter::getStreamHeader() const {
    if (!config_.outputY4m) return {};
    const char* colour = nullptr;
    if (config_.pixelFormat == PixelFormat::YUV444P16) {
        colour = " C444p16 XCOLORRANGE=LIMITED";
    } else if (config_.pixelFormat == PixelFormat::GRAY16) {
        colour = " Cmono16 XCOLORRANGE=LIMITED";
    } else {
        throw std::runtime_error("pixel format not supported in yuv4mpeg header");
    }
    const PictureFacts facts = pictureFacts(params_, topPadding_);
    const auto ratio = [](Ratio r) { return std::to_string(r.num) + ":" + std::to_string(r.den); };
    std::string header = "YUV4MPEG2 W" + std::to_string(outputWidth_) + " H" + std::to_string(outputHeight_);
    header += " F" + ratio(facts.frameRate);
    // The stream is always tagged as interlaced; only the field order varies.
    header += facts.topFieldFirst ? " It" : " Ib";
    header += " A" + ratio(facts.sampleAspect);
    header += colour;
    header += '\n';
    return header;
}

std::string OutputWriter::getFrameHeader() const { return config_.outputY4m ? "FRAME\n" : ""; }

// Samples in one full-height plane, not bytes. The cast comes first so that the product is formed
// in size_t rather than in 32 bits.
size_t OutputWriter::planeSize() const { return static_cast<size_t>(outputWidth_) * outputHeight_; }

// Guards the raw pointer arithmetic of the conversions: they index the frame with the window from
// updateConfiguration and check nothing themselves. Throws when the window is empty, reversed or
// outside the frame, or when a plane has the wrong size.
void OutputWriter::checkFrame(const ComponentFrame& frame, bool needChroma) const {
    // Negative dimensions count as 0; converted to size_t directly they would become huge.
    const size_t size = static_cast<size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0);
    // The right edge is exclusive and may equal the width, while the last line is inclusive and
    // must stay below the height.
    const bool covers = frame.y.size() == size && params_.activeVideoStart >= 0 &&
                        params_.activeVideoStart < params_.activeVideoEnd &&
                        params_.activeVideoEnd <= frame.width && params_.firstActiveFrameLine >= 0 &&
                        params_.firstActiveFrameLine <= params_.lastActiveFrameLine &&
                        params_.lastActiveFrameLine < frame.height;
    if (!covers) throw std::runtime_error("component frame does not cover the active window");
    const bool lumaOnly = frame.u.empty() && frame.v.empty();
    // Chroma must be complete or wholly absent. A frame with just one chroma plane fails even when
    // chroma is not needed; a luma-only frame fails only when it is.
    if ((needChroma || !lumaOnly) && (frame.u.size() != size || frame.v.size() != size)) {
        throw std::runtime_error("component frame has no chroma planes");
    }
}

// Returns activeWidth_ readable samples, starting at the left edge of the active window in the
// given frame row. For a luma-only frame they are zeros, which makes the RGB kernels yield R = G =
// B.
const double* OutputWriter::chromaRow(const ComponentFrame& frame, const std::vector<double>& plane,
                                      int32_t row) const {
    if (plane.empty()) return zeroRow_.data();
    return plane.data() + static_cast<size_t>(row) * frame.width + params_.activeVideoStart;
}

// Fills the buffer at its present size and does not resize it. For 4:4:0 the chroma heights need
// not be known, because everything after luma takes the same neutral value.
void OutputWriter::fillBlack(std::vector<uint16_t>& out) const {
    switch (config_.pixelFormat) {
        case PixelFormat::GRAY16: std::fill(out.begin(), out.end(), kBlackLuma16); break;
        case PixelFormat::YUV444P16:
        case PixelFormat::YUV440P16: fillPlanarBlack(out, planeSize()); break;
        default: std::fill(out.begin(), out.end(), uint16_t{0}); break;
    }
}

// Sizes the buffer for the configured format and describes its planes to convertInto. Targets are
// built after the resize, since it may move the storage and leave earlier pointers dangling.
template <typename Allocator>
void OutputWriter::convert(const ComponentFrame& frame, std::vector<uint16_t, Allocator>& out) const {
    const size_t plane = planeSize();
    const size_t width = static_cast<size_t>(outputWidth_);
    switch (config_.pixelFormat) {
        case PixelFormat::YUV440P16: convert440(frame, out); return;
        case PixelFormat::GRAY16:
            out.resize(plane);
            convertInto(frame, {PlaneTarget<uint16_t>{out.data(), width}});
            return;
        case PixelFormat::RGB48:
            out.resize(3 * plane);
            // The stride counts 16-bit elements, so a packed row is three times the output width.
            convertInto(frame, {PlaneTarget<uint16_t>{out.data(), 3 * width}});
            return;
        case PixelFormat::YUV444P16:
            out.resize(3 * plane);
            // Y, Cb and Cr lie back to back without gaps, each of full height.
            convertInto(frame, {PlaneTarget<uint16_t>{out.data(), width}, PlaneTarget<uint16_t>{out.data() + plane, width},
                                PlaneTarget<uint16_t>{out.data() + 2 * plane, width}});
            return;
    }
    throw std::runtime_error("unknown pixel format");
}

// Writes into memory the caller owns. Each target must hold outputHeight_ rows of its stride, and
// nothing here can verify that. Padding and active samples do not overlap, so together they cover
// each output sample once.
void OutputWriter::convertInto(const ComponentFrame& frame, const U16Targets& planes) const {
    switch (config_.pixelFormat) {
        case PixelFormat::GRAY16:
            checkFrame(frame, false);
            padFullPlane(*this, planes[0], kBlackLuma16);
            convertPlane(*this, frame, Plane::Luma, planes[0]);
            return;
        case PixelFormat::YUV444P16:
            checkFrame(frame, false);
            padFullPlane(*this, planes[0], kBlackLuma16);
            padFullPlane(*this, planes[1], kNeutralChroma16);
            padFullPlane(*this, planes[2], kNeutralChroma16);
            convertPlane(*this, frame, Plane::Luma, planes[0]);
            convertPlane(*this, frame, Plane::Cb, planes[1]);
            convertPlane(*this, frame, Plane::Cr, planes[2]);
            return;
        case PixelFormat::RGB48: {
            checkFrame(frame, false);
            // Black is 0 in RGB48, not 4096, because the kernel maps the black level to 0 and
            // white to 65535.
            padFullPlane(*this, planes[0], uint16_t{0}, 3);
            const kernels::RgbMatrix m = rgbMatrix(conversion_);
            for (int32_t k = 0; k < activeHeight_; ++k) {
                const int32_t row = params_.firstActiveFrameLine + k;
                const size_t in = static_cast<size_t>(row) * frame.width + params_.activeVideoStart;
                uint16_t* dst = planes[0].data + static_cast<size_t>(topPadding_ + k) * planes[0].stride +
                                3 * static_cast<size_t>(leftPadding_);
                kernels::toRgb48(frame.y.data() + in, chromaRow(frame, frame.u, row), chromaRow(frame, frame.v, row),
                                 dst, activeWidth_, params_.black16bIre, lumaRange(params_), m);
            }
            return;
        }
        // The number of chroma rows depends on the frame, so a caller cannot size the planes
        // beforehand; convert440 sizes its own buffer.
        case PixelFormat::YUV440P16: throw std::runtime_error("4:4:0 output cannot be written into given planes");
    }
    throw std::runtime_error("unknown pixel format");
}

// Unlike the other formats this one requires chroma, so a luma-only frame throws before the buffer
// is touched. The returned layout is what tells the caller where Cb ends and Cr begins.
template <typename Allocator>
OutputWriter::Layout440 OutputWriter::convert440(const ComponentFrame& frame,
                                                std::vector<uint16_t, Allocator>& out) const {
    checkFrame(frame, true);
    const Woven440 rows = chromaRows440(*this, frame);
    const size_t plane = planeSize();
    const size_t cbPlane = rows.cb.size() * outputWidth_;
    // Cr starts after a Cb plane of its own height. With 760 x 488 output, 243 Cb rows and 242 Cr
    // rows, Cb starts at 370880, Cr at 555560, and the total is 739480.
    out.resize(plane + cbPlane + rows.cr.size() * outputWidth_);
    const size_t width = static_cast<size_t>(outputWidth_);
    const PlaneTarget<uint16_t> y{out.data(), width}, cb{out.data() + plane, width},
        cr{out.data() + plane + cbPlane, width};
    padFullPlane(*this, y, kBlackLuma16);
    padChromaRows(*this, cb, rows.cb.size(), kNeutralChroma16);
    padChromaRows(*this, cr, rows.cr.size(), kNeutralChroma16);
    convertPlane(*this, frame, Plane::Luma, y);
    convertPlane(*this, frame, Plane::Cb, cb, &rows.cb);
    convertPlane(*this, frame, Plane::Cr, cr, &rows.cr);
    return layoutOf(rows, topPadding_);
}

void OutputWriter::convertToFloat(const ComponentFrame& frame, FloatPlanes& planes, bool withChroma) const {
    const size_t rows = static_cast<size_t>(outputHeight_);
    if (!withChroma) {
        // Cleared so that chroma from an earlier call with the same planes cannot be taken for
        // this frame's.
        planes[1].clear();
        planes[2].clear();
        convertToFloatInto(frame, {sizeFloatPlane(*this, planes[0], rows)}, false);
        return;
    }
    convertToFloatInto(frame,
                       {sizeFloatPlane(*this, planes[0], rows), sizeFloatPlane(*this, planes[1], rows),
                        sizeFloatPlane(*this, planes[2], rows)},
                       true);
}

// Without chroma only planes[0] is read, so the caller may pass a single target. With chroma, a
// luma-only frame still fills both chroma planes with neutral values.
void OutputWriter::convertToFloatInto(const ComponentFrame& frame, const FloatTargets& planes,
                                      bool withChroma) const {
    checkFrame(frame, false);
    // Zero serves for all float padding: it is black for luma and neutral for chroma.
    padFullPlane(*this, planes[0], 0.0f);
    convertPlane(*this, frame, Plane::Luma, planes[0]);
    if (!withChroma) return;
    padFullPlane(*this, planes[1], 0.0f);
    padFullPlane(*this, planes[2], 0.0f);
    convertPlane(*this, frame, Plane::Cb, planes[1]);
    convertPlane(*this, frame, Plane::Cr, planes[2]);
}

void OutputWriter::convertToFloatRGB(const ComponentFrame& frame, FloatPlanes& planes) const {
    const size_t rows = static_cast<size_t>(outputHeight_);
    convertToFloatRGBInto(frame, {sizeFloatPlane(*this, planes[0], rows), sizeFloatPlane(*this, planes[1], rows),
                                  sizeFloatPlane(*this, planes[2], rows)});
}

// The three targets are separate R, G and B planes, each with its own stride. The matrix and
// bounds depend only on the configuration, so they are built once, outside the row loop.
void OutputWriter::convertToFloatRGBInto(const ComponentFrame& frame, const FloatTargets& planes) const {
    checkFrame(frame, false);
    for (const PlaneTarget<float>& plane : planes) padFullPlane(*this, plane, 0.0f);
    const kernels::RgbMatrix m = rgbMatrix(conversion_);
    const kernels::RgbFloatBounds bounds = rgbFloatBounds(config_.outputClamp, conversion_);
    for (int32_t k = 0; k < activeHeight_; ++k) {
        const int32_t frameRow = params_.firstActiveFrameLine + k;
        const size_t in = static_cast<size_t>(frameRow) * frame.width + params_.activeVideoStart;
        const size_t row = static_cast<size_t>(topPadding_ + k);
        const size_t left = static_cast<size_t>(leftPadding_);
        kernels::toRgbFloat(frame.y.data() + in, chromaRow(frame, frame.u, frameRow), chromaRow(frame, frame.v, frameRow),
                            planes[0].data + row * planes[0].stride + left,
                            planes[1].data + row * planes[1].stride + left,
                            planes[2].data + row * planes[2].stride + left, activeWidth_, params_.black16bIre,
                            lumaRange(params_), m, bounds);
    }
}

// Float version of convert440. Each plane is sized by its own row count, so Cb and Cr may differ
// in height, and the returned layout reports both counts.
OutputWriter::Layout440 OutputWriter::convertToFloat440(const ComponentFrame& frame, FloatPlanes& planes) const {
    checkFrame(frame, true);
    const Woven440 rows = chromaRows440(*this, frame);
    const PlaneTarget<float> y = sizeFloatPlane(*this, planes[0], static_cast<size_t>(outputHeight_));
    const PlaneTarget<float> cb = sizeFloatPlane(*this, planes[1], rows.cb.size());
    const PlaneTarget<float> cr = sizeFloatPlane(*this, planes[2], rows.cr.size());
    padFullPlane(*this, y, 0.0f);
    padChromaRows(*this, cb, rows.cb.size(), 0.0f);
    padChromaRows(*this, cr, rows.cr.size(), 0.0f);
    convertPlane(*this, frame, Plane::Luma, y);
    convertPlane(*this, frame, Plane::Cb, cb, &rows.cb);
    convertPlane(*this, frame, Plane::Cr, cr, &rows.cr);
    return layoutOf(rows, topPadding_);
}

// The template bodies live in this source file, so each buffer type used elsewhere needs an
// instantiation here; without it the call compiles but fails to link.
template void OutputWriter::convert(const ComponentFrame&, std::vector<uint16_t>&) const;
template void OutputWriter::convert(const ComponentFrame&, SamplePlanes16&) const;
template OutputWriter::Layout440 OutputWriter::convert440(const ComponentFrame&, std::vector<uint16_t>&) const;
template OutputWriter::Layout440 OutputWriter::convert440(const ComponentFrame&, SamplePlanes16&) const;

}  // namespace tsr::output
