/*
 * Turns the filter's arguments into a checked Options record and holds the name and number tables
 * behind them. Names resolve to enum values or row numbers, which then index the chromaticity,
 * preset and property code tables directly, so table order and enum order must agree. readOptions
 * goes from the input side to the output side, because the output levels can be judged only once
 * the output transfer is settled. A bad argument ends in a std::runtime_error thrown through fail.
 */
#include "modernize_options.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "vsmap.h"

namespace modernize {
namespace {

using optiontable::Alias;
using colorimetry::PrimarySet;

// The numbers are row indices into kInPrimaries, so aliases of one system share a row: "pal",
// "ebu", "bbc" and "470bg" give 3, the row with red at 0.64, 0.33. The frame property table in
// modernize_plan.cpp uses the same numbers.
constexpr Alias<int> kInPrimariesArray[] = {
    {"ntsc-1953", 0}, {"bt470m", 0}, {"470m", 0}, {"fcc", 0},
    {"bt470-japan", 1}, {"470m93", 1}, {"ntscj", 1},
    {"bt1700-japan", 2}, {"170j", 2},
    {"pal", 3}, {"ebu", 3}, {"bbc", 3}, {"470bg", 3},
    {"smpte-c", 4}, {"st170", 4}, {"170m", 4},
    {"code-point-22", 5},
    {"ecia-xxa", 6}, {"p22", 6},
    {"ecia-xxb", 7}, {"ecia-xxc", 8}, {"ecia-xxd", 9}, {"ecia-xxe", 10}, {"ecia-xxf", 11}, {"ecia-xxg", 12},
    {"rca-sulfide-8500k", 13}, {"rca-sulfide-9300k-27mpcd", 14}, {"rca-sulfide-c", 15},
    {"rca-p22-4-67", 16}, {"rca-p22-5-61", 17}, {"rca-p22-9-65", 18},
    {"sony-p22", 19}, {"studio-japan", 20}, {"nederland-proposal", 21},
};

// Row n belongs to value n of kInPrimariesArray, 0 to 21. Inserting or moving a row shifts the
// meaning of the later numbers. A row is red, green, blue and white, each as x, y; rows 13 to 15
// share their primaries and differ only in white.
constexpr PrimarySet kInPrimaries[] = {
    {{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, {0.31, 0.316}},
    {{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, {0.2831, 0.2971}},
    {{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, {0.2831, 0.2971}},
    {{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, {0.3127, 0.329}},
    {{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, {0.3127, 0.329}},
    {{0.63, 0.34}, {0.295, 0.605}, {0.155, 0.077}, {0.3127, 0.329}},
    {{0.674, 0.326}, {0.218, 0.712}, {0.146, 0.052}, {0.287, 0.316}},
    {{0.663, 0.337}, {0.285, 0.6}, {0.155, 0.06}, {0.281, 0.311}},
    {{0.65, 0.325}, {0.26, 0.6}, {0.157, 0.047}, {0.281, 0.311}},
    {{0.628, 0.337}, {0.3, 0.6}, {0.15, 0.068}, {0.281, 0.311}},
    {{0.64, 0.335}, {0.33, 0.59}, {0.15, 0.07}, {0.281, 0.311}},
    {{0.623, 0.342}, {0.343, 0.591}, {0.155, 0.067}, {0.281, 0.311}},
    {{0.63, 0.345}, {0.297, 0.597}, {0.149, 0.07}, {0.281, 0.311}},
    {{0.663, 0.337}, {0.242, 0.529}, {0.146, 0.052}, {0.287, 0.316}},
    {{0.663, 0.337}, {0.242, 0.529}, {0.146, 0.052}, {0.281, 0.311}},
    {{0.663, 0.337}, {0.242, 0.529}, {0.146, 0.052}, {0.31006, 0.31616}},
    {{0.66, 0.34}, {0.3, 0.6}, {0.152, 0.063}, {0.281, 0.311}},
    {{0.639, 0.342}, {0.265, 0.585}, {0.155, 0.061}, {0.281, 0.311}},
    {{0.676, 0.324}, {0.29, 0.59}, {0.155, 0.061}, {0.281, 0.311}},
    {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, {0.2831, 0.2971}},
    {{0.618, 0.35}, {0.28, 0.605}, {0.152, 0.063}, {0.2831, 0.2971}},
    {{0.66, 0.33}, {0.25, 0.65}, {0.145, 0.07}, {0.31272, 0.32903}},
};

constexpr Alias<InTransfer> kInTransferArray[] = {
    {"linear", InTransfer::Linear},
    {"ntsc-1953", InTransfer::Gamma22}, {"bt470m", InTransfer::Gamma22}, {"470m", InTransfer::Gamma22},
    {"fcc", InTransfer::Gamma22}, {"gamma22", InTransfer::Gamma22},
    {"bt470bg", InTransfer::Gamma28}, {"470bg", InTransfer::Gamma28}, {"tube", InTransfer::Gamma28},
    {"gamma28", InTransfer::Gamma28},
    {"st170-scene", InTransfer::St170Scene}, {"st170-oetf", InTransfer::St170Scene},
    {"bt601", InTransfer::St170Scene}, {"601", InTransfer::St170Scene},
    {"st170-display", InTransfer::St170Display}, {"st170-eotf", InTransfer::St170Display},
    {"bt1886-annex-1", InTransfer::Bt1886Annex1}, {"1886", InTransfer::Bt1886Annex1},
    {"lcd", InTransfer::Bt1886Annex1}, {"gamma24", InTransfer::Bt1886Annex1},
    {"bt1886-appendix-1", InTransfer::Bt1886Appendix1}, {"1886a", InTransfer::Bt1886Appendix1},
    {"crt", InTransfer::Bt1886Appendix1},
    {"srgb", InTransfer::Srgb}, {"iec-61966-2-1", InTransfer::Srgb},
};

// Classic and Modern differ in the luma weights planFrame picks: 0.30 and 0.11 for red and blue
// against 0.299 and 0.114.
constexpr Alias<InMatrix> kInMatrixArray[] = {
    {"analog-classic", InMatrix::Classic}, {"ntsc-1953", InMatrix::Classic}, {"fcc", InMatrix::Classic},
    {"analog-modern", InMatrix::Modern}, {"bt470", InMatrix::Modern}, {"bt1700", InMatrix::Modern},
    {"st170", InMatrix::Modern}, {"170m", InMatrix::Modern}, {"bt601", InMatrix::Modern},
    {"601", InMatrix::Modern},
};

constexpr Alias<OutputPreset> kOutputPresetArray[] = {
    {"hdtv", OutputPreset::Hdtv}, {"bt709", OutputPreset::Hdtv},
    {"uhdtv", OutputPreset::Bt2100Pq}, {"bt2100-pq", OutputPreset::Bt2100Pq},
    {"bt2100-hlg", OutputPreset::Bt2100Hlg},
    {"bt2020-sdr", OutputPreset::Bt2020Sdr},
    {"srgb", OutputPreset::Srgb}, {"iec-61966-2-1", OutputPreset::Srgb},
};

constexpr Alias<OutPrimaries> kOutPrimariesArray[] = {
    {"bt709", OutPrimaries::Bt709}, {"709", OutPrimaries::Bt709},
    {"bt2020", OutPrimaries::Bt2020}, {"2020", OutPrimaries::Bt2020},
    {"p3dci", OutPrimaries::P3Dci}, {"st431-2", OutPrimaries::P3Dci},
    {"p3d65", OutPrimaries::P3D65}, {"st432-1", OutPrimaries::P3D65},
    {"xyz", OutPrimaries::Xyz}, {"st428", OutPrimaries::Xyz},
};

// Rows follow OutPrimaries. The two P3 rows differ only in white point. Of the last row, for Xyz,
// planning uses the white for chromatic adaptation but takes the identity as the matrix.
constexpr PrimarySet kOutPrimaries[] = {
    {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}},
    {{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}, {0.3127, 0.329}},
    {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, {0.314, 0.351}},
    {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, {0.3127, 0.329}},
    {{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}, {1.0 / 3.0, 1.0 / 3.0}},
};
// Indexed by OutPrimaries, not sorted by code: P3Dci is 2 and gives 11, P3D65 is 3 and gives 12,
// Xyz is 4 and gives 10.
constexpr int kPrimariesCodes[] = {1, 9, 11, 12, 10};

// Bt2020Camera has no name here. It is reached only as the default for a constant-luminance matrix
// given without a transfer.
constexpr Alias<OutTransfer> kOutTransferArray[] = {
    {"linear", OutTransfer::Linear},
    {"bt1886-annex-1", OutTransfer::Bt1886Annex1}, {"1886", OutTransfer::Bt1886Annex1},
    {"lcd", OutTransfer::Bt1886Annex1}, {"gamma24", OutTransfer::Bt1886Annex1},
    {"srgb", OutTransfer::Srgb}, {"iec-61966-2-1", OutTransfer::Srgb},
    {"pq", OutTransfer::Pq}, {"st2084", OutTransfer::Pq}, {"2084", OutTransfer::Pq},
    {"hlg", OutTransfer::Hlg}, {"std-b67", OutTransfer::Hlg},
};

// The short names "2020" and "2100" mean the non-constant-luminance matrix; constant luminance has
// to be asked for by its own names.
constexpr Alias<OutMatrix> kOutMatrixArray[] = {
    {"rgb", OutMatrix::Rgb},
    {"bt709", OutMatrix::Bt709}, {"709", OutMatrix::Bt709},
    {"bt2020ncl", OutMatrix::Bt2020Ncl}, {"bt2100", OutMatrix::Bt2020Ncl}, {"2020ncl", OutMatrix::Bt2020Ncl},
    {"2020", OutMatrix::Bt2020Ncl}, {"2100", OutMatrix::Bt2020Ncl},
    {"2020cl", OutMatrix::Bt2020Cl},
    {"chromacl", OutMatrix::ChromaCl}, {"chromaticity-derived-cl", OutMatrix::ChromaCl},
};
// Indexed by OutMatrix, so Bt2020Ncl, value 2, gives 9 and ChromaCl, value 4, gives 13.
constexpr int kMatrixCodes[] = {0, 1, 9, 10, 13};

struct Preset {
    OutPrimaries primaries;
    OutTransfer transfer;
    OutMatrix matrix;
};
// Indexed by OutputPreset, so the rows must stay in that enum's order.
constexpr Preset kPresets[] = {
    {OutPrimaries::Bt709, OutTransfer::Bt1886Annex1, OutMatrix::Bt709},
    {OutPrimaries::Bt2020, OutTransfer::Pq, OutMatrix::Bt2020Ncl},
    {OutPrimaries::Bt2020, OutTransfer::Hlg, OutMatrix::Bt2020Ncl},
    {OutPrimaries::Bt2020, OutTransfer::Bt1886Annex1, OutMatrix::Bt2020Ncl},
    {OutPrimaries::Bt709, OutTransfer::Srgb, OutMatrix::Rgb},
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// A NaN fails both comparisons and so counts as outside.
bool withinUnit(double value) { return value >= 0.0 && value <= 1.0; }

// The levels stay empty when not given, because planFrame must know whether the user set them: it
// refuses them for input curves that take no levels, and that curve may be known only from the
// frame.
void readInputLevels(const VSMap* in, Options& o, const VSAPI* api) {
    o.contrastIn = vsmap::real(in, "contrast_in", api);
    o.brightnessIn = vsmap::real(in, "brightness_in", api);
    if (o.contrastIn && !withinUnit(*o.contrastIn)) fail("contrast_in must be within 0.0-1.0");
    if (o.brightnessIn && !withinUnit(*o.brightnessIn)) fail("brightness_in must be within 0.0-1.0");
    // Zero passes the range check above, but a white level of zero would leave no signal range, so
    // it gets its own message.
    if (o.contrastIn && *o.contrastIn == 0.0) fail("contrast_in must be greater than 0.0");
    if (o.contrastIn && o.brightnessIn && !(*o.brightnessIn < *o.contrastIn))
        fail("brightness_in (black lift) must be below contrast_in (white level)");
}

// Settles primaries, transfer and matrix in a fixed order: explicit arguments, then the preset,
// then what the matrix implies, and last the errors for what is still missing. Changing the order
// changes which combinations are accepted.
void readOutputColorimetry(const VSMap* in, const VSVideoFormat& input, Options& o, const VSAPI* api) {
    const std::optional<OutputPreset> preset = optiontable::parseOption(in, "output_preset", kOutputPresetAliases, api);
    std::optional<OutPrimaries> primaries = optiontable::parseOption(in, "primaries_s", kOutPrimariesAliases, api);
    std::optional<OutTransfer> transfer = optiontable::parseOption(in, "transfer_s", kOutTransferAliases, api);
    std::optional<OutMatrix> matrix = optiontable::parseOption(in, "matrix_s", kOutMatrixAliases, api);
    // The preset fills only the gaps. With output_preset "hdtv" and matrix_s "rgb", the primaries
    // and transfer come from the preset and the matrix stays RGB.
    if (preset) {
        const Preset& p = kPresets[static_cast<int>(*preset)];
        if (!primaries) primaries = p.primaries;
        if (!transfer) transfer = p.transfer;
        if (!matrix) matrix = p.matrix;
    }
    // This runs after the preset is merged, so preset primaries count too: "hdtv" with matrix_s
    // "2020cl" has bt709 primaries by now and is refused. Without primaries from either source,
    // bt2020 is filled in.
    if (matrix == OutMatrix::Bt2020Cl) {
        if (primaries && *primaries != OutPrimaries::Bt2020)
            fail("matrix_s '2020cl' requires bt2020 primaries; use 'chromacl' for constant luminance against other "
                 "primaries");
        primaries = OutPrimaries::Bt2020;
    }
    // Must come before the check for a missing transfer, or matrix_s "2020cl" alone would be
    // refused. A transfer from an argument or a preset is kept.
    if (matrix && isConstantLuminance(*matrix) && !transfer) transfer = OutTransfer::Bt2020Camera;
    if (!primaries) fail("output primaries required: set primaries_s or output_preset");
    if (!transfer) fail("output transfer required: set transfer_s or output_preset");
    // RGB input may leave the matrix out and stays RGB. Other input must state it, so that a
    // change from YUV to RGB is always asked for.
    if (!matrix) {
        if (input.colorFamily != cfRGB) fail("output matrix required: set matrix_s (or 'rgb') or output_preset");
        matrix = OutMatrix::Rgb;
    }
    // XYZ components have no luma and colour difference form here; the matrix is checked last
    // because it may come from a preset.
    if (*primaries == OutPrimaries::Xyz && *matrix != OutMatrix::Rgb)
        fail("primaries_s 'xyz' requires matrix_s 'rgb'");
    o.outPrimaries = *primaries;
    o.outTransfer = *transfer;
    o.outMatrix = *matrix;
}

// Needs o.outTransfer, so it must run after readOutputColorimetry.
void readOutputLevels(const VSMap* in, Options& o, const VSAPI* api) {
    const std::optional<double> contrast = vsmap::real(in, "contrast", api);
    const std::optional<double> brightness = vsmap::real(in, "brightness", api);
    // Tests whether the arguments are present, not their values, so even contrast=1.0 is refused
    // with another transfer.
    if ((contrast || brightness) && o.outTransfer != OutTransfer::Bt1886Annex1)
        fail("contrast/brightness only apply to the bt1886-annex-1 output transfer");
    o.contrast = contrast.value_or(1.0);
    o.brightness = brightness.value_or(0.0);
    // Both checks are written as negated conditions so that NaN is rejected. Brightness is
    // compared with the contrast in effect: 0.5 passes with the default contrast of 1.0 but fails
    // with contrast 0.5.
    if (!(o.contrast > 0.0 && o.contrast <= 1.0)) fail("contrast must be within 0.0-1.0 and greater than 0.0");
    if (!(o.brightness >= 0.0 && o.brightness < o.contrast))
        fail("brightness (black lift) must be within 0.0-1.0 and below contrast");
}

}  // namespace

// These are views of the arrays above, which have static storage, so the views stay valid for the
// program's life. The extern declarations in the header give these const objects external linkage.
const Table<int> kInPrimariesAliases{kInPrimariesArray};
const Table<InTransfer> kInTransferAliases{kInTransferArray};
const Table<InMatrix> kInMatrixAliases{kInMatrixArray};
const Table<OutputPreset> kOutputPresetAliases{kOutputPresetArray};
const Table<OutPrimaries> kOutPrimariesAliases{kOutPrimariesArray};
const Table<OutTransfer> kOutTransferAliases{kOutTransferArray};
const Table<OutMatrix> kOutMatrixAliases{kOutMatrixArray};

// These lookups do no range check. The input number must be 0 to 21, which holds for values from
// the alias table and from the frame property table.
const PrimarySet& inputPrimaries(int value) { return kInPrimaries[value]; }
const PrimarySet& outputPrimaries(OutPrimaries value) { return kOutPrimaries[static_cast<int>(value)]; }
int primariesCode(OutPrimaries value) { return kPrimariesCodes[static_cast<int>(value)]; }
int matrixCode(OutMatrix value) { return kMatrixCodes[static_cast<int>(value)]; }

// Linear, sRGB, PQ and HLG have one code whatever the primaries. The two remaining curves share
// the SDR codes, which depend on primaries and sample depth.
int transferCode(OutTransfer transfer, OutPrimaries primaries, const VSVideoFormat& format) {
    switch (transfer) {
    case OutTransfer::Linear:
        return 8;
    case OutTransfer::Srgb:
        return 13;
    case OutTransfer::Pq:
        return 16;
    case OutTransfer::Hlg:
        return 18;
    case OutTransfer::Bt1886Annex1:
    case OutTransfer::Bt2020Camera:
        break;
    }
    if (primaries != OutPrimaries::Bt2020) return 1;
    // For bt2020 primaries, 10-bit output gives 14, while 12-bit, 16-bit and float output give 15.
    return format.sampleType == stFloat || format.bitsPerSample > 11 ? 15 : 14;
}

bool isConstantLuminance(OutMatrix matrix) { return matrix == OutMatrix::Bt2020Cl || matrix == OutMatrix::ChromaCl; }

// The order of the steps decides which error is reported first when several arguments are wrong.
Options readOptions(const VSMap* in, const VSVideoFormat& input, const VSAPI* api) {
    Options o;
    o.inPrimaries = optiontable::parseOption(in, "primaries_in_s", kInPrimariesAliases, api);
    o.inTransfer = optiontable::parseOption(in, "transfer_in_s", kInTransferAliases, api);
    o.inMatrix = optiontable::parseOption(in, "matrix_in_s", kInMatrixAliases, api);
    if (o.inMatrix && input.colorFamily == cfRGB) fail("matrix_in_s does not apply to RGB input");
    readInputLevels(in, o, api);
    readOutputColorimetry(in, input, o, api);
    readOutputLevels(in, o, api);
    o.nominalLuminance = vsmap::real(in, "nominal_luminance", api).value_or(100.0);
    // The negated comparison catches NaN as well as zero and negatives; infinity needs the second
    // test. Planning divides this value by 1000 and 10000 to get scales.
    if (!(o.nominalLuminance > 0.0) || !std::isfinite(o.nominalLuminance)) fail("nominal_luminance must be positive");
    o.chromaticAdaptation = vsmap::flag(in, "chromatic_adaptation", api, false);
    std::string error;
    // The resize options report failure by return value and text, which is turned into the same
    // exception as the other errors.
    if (!resizeuv::readOptions(in, o.resample, error, api)) fail(error);
    return o;
}

}  // namespace modernize
