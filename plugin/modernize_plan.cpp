/*
 * Works out the numbers for converting one frame. planFrame settles the input primaries, transfer
 * and matrix from the options or else the frame's properties, then fills a FramePlan in the order
 * pixels pass through it: decode, input curve, linear matrix, output curve, encode. Matrices are
 * computed in double and narrowed to float only when stored. What cannot be determined throws,
 * with a message naming the option to set.
 */
#include "modernize_plan.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace modernize {
namespace {

using colorimetry::Mat3;
using colourkernels::Affine;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Reads the first element; an absent key or one of another type becomes an empty result rather
// than an error.
std::optional<int64_t> property(const VSMap* props, const char* key, const VSAPI* api) {
    int error = 0;
    const int64_t value = api->mapGetInt(props, key, 0, &error);
    if (error) return std::nullopt;
    return value;
}

template <typename Value>
struct CodeValue {
    int64_t code;
    Value value;
};

// The override, else the value of the frame's property code: `what` names the quantity ("input
// primaries"), `key` the property and `option` the override.
template <typename Value, size_t N>
Value fromFrame(const std::optional<Value>& override, const VSMap* props, const char* key, const char* what,
                const char* option, const CodeValue<Value> (&table)[N], const VSAPI* api) {
    // Returning before the property is read lets an override rescue frames whose property is
    // missing or unsupported.
    if (override) return *override;
    const std::optional<int64_t> code = property(props, key, api);
    // Code 2 means "unspecified" in these properties, so it is treated like a missing one.
    if (!code || *code == 2)
        fail(std::string(what) + " unknown: no usable " + key + " frame property; set " + option);
    for (const CodeValue<Value>& entry : table) {
        if (entry.code == *code) return entry.value;
    }
    fail(std::string("unsupported ") + key + " frame property value " + std::to_string(*code) + "; set " + option +
         " to override");
}

// Input primaries values: 0 ntsc-1953, 3 pal, 4 smpte-c, 5 code-point-22.
constexpr CodeValue<int> kPrimariesCodes[] = {{4, 0}, {5, 3}, {6, 4}, {7, 4}, {22, 5}};
// Code 6 is read as the BT.1886 display curve, like code 1. The St170 curves can be chosen only
// through transfer_in_s.
constexpr CodeValue<InTransfer> kTransferCodes[] = {{1, InTransfer::Bt1886Annex1}, {6, InTransfer::Bt1886Annex1},
                                                    {4, InTransfer::Gamma22},      {5, InTransfer::Gamma28},
                                                    {8, InTransfer::Linear},       {13, InTransfer::Srgb}};
constexpr CodeValue<InMatrix> kMatrixCodes[] = {{4, InMatrix::Classic}, {5, InMatrix::Modern}, {6, InMatrix::Modern}};

// The two properties count in opposite ways: _ColorRange is 1 for limited, _Range is 0 for
// limited. _ColorRange wins when both are set. With neither, RGB is taken as full range and other
// input as limited.
bool limitedRange(const VSMap* props, const VSVideoFormat& input, const VSAPI* api) {
    if (const std::optional<int64_t> colorRange = property(props, "_ColorRange", api)) return *colorRange == 1;
    if (const std::optional<int64_t> range = property(props, "_Range", api)) return *range == 0;
    return input.colorFamily != cfRGB;
}

// The levels matter only to the two BT.1886 curves; planFrame has already refused them for the
// others. Unset levels mean white 1 and black 0.
transfer::TransferOp inputOp(InTransfer t, const Options& o) {
    using transfer::Kind;
    const double lw = o.contrastIn.value_or(1.0), lb = o.brightnessIn.value_or(0.0);
    switch (t) {
    case InTransfer::Linear: return {};
    case InTransfer::Gamma22: return {Kind::Power, 2.2f};
    case InTransfer::Gamma28: return {Kind::Power, 2.8f};
    case InTransfer::St170Scene:
    case InTransfer::St170Display: return {Kind::St170Inverse};
    case InTransfer::Bt1886Annex1: return transfer::bt1886Display(lw, lb);
    case InTransfer::Bt1886Appendix1: return transfer::bt1886AppendixDisplay(lw, lb);
    case InTransfer::Srgb: return {Kind::SrgbDisplay};
    }
    return {};
}

transfer::TransferOp outputOp(const Options& o) {
    using transfer::Kind;
    switch (o.outTransfer) {
    case OutTransfer::Linear: return {};
    case OutTransfer::Bt1886Annex1: return transfer::bt1886Inverse(o.contrast, o.brightness);
    case OutTransfer::Bt2020Camera: return {Kind::Bt2020Camera};
    case OutTransfer::Srgb: return {Kind::SrgbInverse};
    // PQ is an absolute scale reaching 10000 cd/m², so the default nominal luminance of 100 gives
    // 0.01 here.
    case OutTransfer::Pq: return {Kind::PqInverse, static_cast<float>(o.nominalLuminance / 10000.0)};
    // The nominal luminance does not enter here: for HLG it is applied earlier, through
    // plan.hlgScale.
    case OutTransfer::Hlg: return {Kind::HlgOetf, 1.0f};
    }
    return {};
}

// Per-plane scale and offset between code values and signal units (R'G'B' 0..1, chroma ±0.5).
struct PlaneScale {
    double scale[3];
    double offset[3];
};

// Limited 10-bit YUV has step 4, giving luma scale 876 and offset 64, chroma scale 896 and offset
// 512. Full range 10-bit gives scale 1023 with chroma offset 512. Float samples are already in
// signal units, so the range flag is ignored for them.
PlaneScale codeScale(const VSVideoFormat& f, bool limited) {
    if (f.sampleType == stFloat) return {{1, 1, 1}, {0, 0, 0}};
    const double step = std::ldexp(1.0, f.bitsPerSample - 8);
    const double max = std::ldexp(1.0, f.bitsPerSample) - 1.0;
    const bool yuv = f.colorFamily == cfYUV;
    if (limited) {
        const double chroma = yuv ? 224 * step : 219 * step, chromaOffset = yuv ? 128 * step : 16 * step;
        return {{219 * step, chroma, chroma}, {16 * step, chromaOffset, chromaOffset}};
    }
    const double chromaOffset = yuv ? std::ldexp(1.0, f.bitsPerSample - 1) : 0.0;
    return {{max, max, max}, {0, chromaOffset, chromaOffset}};
}

Affine toAffine(const Mat3& m, const colorimetry::Vec3& offset) {
    Affine a{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a.m[r][c] = static_cast<float>(m[r][c]);
        a.o[r] = static_cast<float>(offset[r]);
    }
    return a;
}

// Code values to signal units, then `matrix`: matrix · (code − offset) / scale.
Affine decodeAffine(const Mat3& matrix, const PlaneScale& s) {
    Mat3 m{};
    colorimetry::Vec3 shift{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = matrix[r][c] / s.scale[c];
            // The offset is carried through the matrix so that one matrix and one added constant
            // do the whole step. For 8-bit limited YUV and R' = Y' + 1.402 Cr, the red shift is
            // -(16/219 + 1.402 · 128/224), about -0.874.
            shift[r] -= matrix[r][c] * s.offset[c] / s.scale[c];
        }
    }
    return toAffine(m, shift);
}

// `matrix`, then signal units to code values: scale · matrix · v + offset.
Affine encodeAffine(const Mat3& matrix, const PlaneScale& s) {
    Mat3 m{};
    // The scale follows the matrix here, so it multiplies rows; in decodeAffine it precedes the
    // matrix and divides columns.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = matrix[r][c] * s.scale[r];
    return toAffine(m, {s.offset[0], s.offset[1], s.offset[2]});
}

// The XYZ "primaries" are the identity: their chromaticities (blue at 0, 0) have no RGB-to-XYZ
// derivation of their own.
Mat3 outputToXyz(OutPrimaries primaries) {
    return primaries == OutPrimaries::Xyz ? colorimetry::identity() : colorimetry::rgbToXyz(outputPrimaries(primaries));
}

// Reads from right to left: input RGB to XYZ, optional white adaptation, then XYZ to output RGB.
// Without adaptation, a differing input white keeps its own colour in the output.
Mat3 linearMatrix(int inPrimaries, const Options& o, const Mat3& outToXyz) {
    const colorimetry::PrimarySet& source = inputPrimaries(inPrimaries);
    const colorimetry::Chromaticity target = outputPrimaries(o.outPrimaries).white;
    Mat3 adaptation = colorimetry::identity();
    // Exact comparison works because the whites are table constants: pal to bt709 has 0.3127,
    // 0.329 on both sides and skips the adaptation.
    if (o.chromaticAdaptation && (source.white.x != target.x || source.white.y != target.y))
        adaptation = colorimetry::bradford(source.white, target);
    return colorimetry::multiply(colorimetry::invert(outToXyz),
                                 colorimetry::multiply(adaptation, colorimetry::rgbToXyz(source)));
}

// The standard matrices use their published rounded weights; the rest derive them from the
// primaries. RGB output needs weights too, for the HLG luminance.
colorimetry::LumaWeights outputWeights(const Options& o, const Mat3& outToXyz) {
    if (o.outMatrix == OutMatrix::Bt709) return {0.2126, 0.0722};
    if (o.outMatrix == OutMatrix::Bt2020Ncl || o.outMatrix == OutMatrix::Bt2020Cl) return {0.2627, 0.0593};
    return colorimetry::lumaWeights(outToXyz);
}

// Needs plan.outTransfer to be set. The divisors are the extremes of B' − Y' and R' − Y': pure
// blue has luminance kb, so its difference is 1 − e(kb), and full red and green without blue give
// −e(1 − kb). Dividing by twice these values maps the differences to ±0.5.
void planConstantLuminance(FramePlan& plan, colorimetry::LumaWeights k) {
    plan.constantLuminance = true;
    const auto e = [&](double v) { return transfer::transferSample(plan.outTransfer, static_cast<float>(v)); };
    plan.pb = 1.0f - e(k.kb);
    plan.nb = e(1.0 - k.kb);
    plan.pr = 1.0f - e(k.kr);
    plan.nr = e(1.0 - k.kr);
}

}  // namespace

FramePlan planFrame(const VSMap* props, const Options& o, const VSVideoFormat& input, const VSVideoFormat& output,
                    const VSAPI* api) {
    const int primaries =
        fromFrame(o.inPrimaries, props, "_Primaries", "input primaries", "primaries_in_s", kPrimariesCodes, api);
    const InTransfer inTransfer =
        fromFrame(o.inTransfer, props, "_Transfer", "input transfer", "transfer_in_s", kTransferCodes, api);
    // Checked per frame, since the input transfer may come from the frame's property.
    if ((o.contrastIn || o.brightnessIn) && inTransfer != InTransfer::Bt1886Annex1 &&
        inTransfer != InTransfer::Bt1886Appendix1)
        fail("contrast_in/brightness_in only apply to the bt1886-annex-1 and bt1886-appendix-1 input transfers");
    Mat3 toRgb = colorimetry::identity();
    // RGB input keeps the identity, and its _Matrix property is not looked at.
    if (input.colorFamily == cfYUV) {
        const bool classic = fromFrame(o.inMatrix, props, "_Matrix", "input matrix", "matrix_in_s", kMatrixCodes,
                                       api) == InMatrix::Classic;
        toRgb = colorimetry::colourDifferencesToRgb(classic ? colorimetry::LumaWeights{0.30, 0.11}
                                                            : colorimetry::LumaWeights{0.299, 0.114});
    }

    FramePlan plan;
    plan.decode = decodeAffine(toRgb, codeScale(input, limitedRange(props, input, api)));
    plan.inTransfer = inputOp(inTransfer, o);
    const Mat3 outToXyz = outputToXyz(o.outPrimaries);
    plan.linear = toAffine(linearMatrix(primaries, o, outToXyz), {0, 0, 0});
    plan.outTransfer = outputOp(o);
    const colorimetry::LumaWeights k = outputWeights(o, outToXyz);
    plan.weights[0] = static_cast<float>(k.kr);
    plan.weights[1] = static_cast<float>(k.kg());
    plan.weights[2] = static_cast<float>(k.kb);
    plan.hlg = o.outTransfer == OutTransfer::Hlg;
    // Relative to the 1000 cd/m² HLG reference display: a nominal luminance of 100 gives 0.1.
    plan.hlgScale = static_cast<float>(o.nominalLuminance / 1000.0);

    // Integer output is limited range for YUV and full range for RGB.
    const PlaneScale outScale = codeScale(output, output.colorFamily == cfYUV);
    // Stays the identity for RGB, and also for constant luminance, where the row code has already
    // formed Y', Cb and Cr and only the code scaling is left.
    Mat3 outMatrix = colorimetry::identity();
    if (isConstantLuminance(o.outMatrix))
        planConstantLuminance(plan, k);
    else if (o.outMatrix != OutMatrix::Rgb)
        outMatrix = colorimetry::rgbToColourDifferences(k);
    plan.encode = encodeAffine(outMatrix, outScale);
    return plan;
}

}  // namespace modernize
