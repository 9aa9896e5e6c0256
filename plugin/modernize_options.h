#pragma once
#include <optional>
#include <span>

#include "VapourSynth4.h"
#include "colorimetry.h"
#include "option_table.h"
#include "resizeuv.h"

// The options of modernize_chromaticity: alias tables, colorimetry tables and the checked choice.
namespace modernize {

enum class InTransfer {
    Linear = 0,
    Gamma22 = 1,
    Gamma28 = 2,
    St170Scene = 3,
    St170Display = 4,
    Bt1886Annex1 = 5,
    Bt1886Appendix1 = 6,
    Srgb = 7,
};
enum class InMatrix { Classic = 0, Modern = 1 };
enum class OutputPreset { Hdtv = 0, Bt2100Pq = 1, Bt2100Hlg = 2, Bt2020Sdr = 3, Srgb = 4 };
enum class OutPrimaries { Bt709 = 0, Bt2020 = 1, P3Dci = 2, P3D65 = 3, Xyz = 4 };
enum class OutTransfer { Linear = 0, Bt1886Annex1 = 1, Bt2020Camera = 2, Srgb = 3, Pq = 4, Hlg = 5 };
enum class OutMatrix { Rgb = 0, Bt709 = 1, Bt2020Ncl = 2, Bt2020Cl = 3, ChromaCl = 4 };

template <typename Value>
using Table = std::span<const optiontable::Alias<Value>>;

extern const Table<int> kInPrimariesAliases;
extern const Table<InTransfer> kInTransferAliases;
extern const Table<InMatrix> kInMatrixAliases;
extern const Table<OutputPreset> kOutputPresetAliases;
extern const Table<OutPrimaries> kOutPrimariesAliases;
extern const Table<OutTransfer> kOutTransferAliases;
extern const Table<OutMatrix> kOutMatrixAliases;

// Chromaticities of an input primaries value (0..21) and of an output primaries set.
const colorimetry::PrimarySet& inputPrimaries(int value);
const colorimetry::PrimarySet& outputPrimaries(OutPrimaries value);

// Host property codes.
int primariesCode(OutPrimaries value);
int matrixCode(OutMatrix value);
int transferCode(OutTransfer transfer, OutPrimaries primaries, const VSVideoFormat& format);

bool isConstantLuminance(OutMatrix matrix);

// What the user asked for, checked against the input format (the filter record's options).
struct Options {
    std::optional<int> inPrimaries;
    std::optional<InTransfer> inTransfer;
    std::optional<InMatrix> inMatrix;
    std::optional<double> contrastIn, brightnessIn;
    OutPrimaries outPrimaries = OutPrimaries::Bt709;
    OutTransfer outTransfer = OutTransfer::Bt1886Annex1;
    OutMatrix outMatrix = OutMatrix::Rgb;
    double contrast = 1.0, brightness = 0.0;
    double nominalLuminance = 100.0;
    bool chromaticAdaptation = false;
    resizeuv::Options resample;
};

// Reads and checks every argument but the clip, for an input of format `input`; throws
// std::runtime_error with the message (without the function prefix).
Options readOptions(const VSMap* in, const VSVideoFormat& input, const VSAPI* api);

}  // namespace modernize
