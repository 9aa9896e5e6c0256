#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/sample_encoding.h"
#include "model/video_parameters.h"

namespace tsr::format {

// The lattice a raw capture was sampled on. SECAM captures use the PAL lattice and are
// re-declared as the SECAM system afterwards.
enum class VideoStandard : int32_t { PAL = 0, NTSC = 1, PAL_M = 2 };

// 10-bit codes of the levels the sync measurements need.
struct SampleLevels10b {
    int32_t sync;
    int32_t blanking;
};

struct VideoStandardPreset {
    VideoStandard standard;
    const char* name;
    metadata::VideoSystem system;
    double sampleRate;  // Hz, four times fsc
    double fsc;         // Hz
    double samplesPerLine;
    int32_t samplesPerFrame;
    int32_t linesPerFrame;
    // Where 0H (half amplitude of the leading sync edge) falls in a row cut at blanking start.
    double blankingRowZeroH;
    double burstStartFromZeroH;
    int32_t burstLength;
    int32_t activeWidth;
    SampleLevels10b levels10b;
    int32_t black10b;
    int32_t white10b;
};

// Where stored rows begin within the line.
enum class HorizontalAlignment : int32_t {
    SYNC_START = 0,      // 0H at sample 0
    BLANKING_START = 1,  // 0H at blankingRowZeroH
};

enum class FrameLayout : int32_t {
    AUTO = 0,
    FIELD_RASTER = 1,  // each field stored as fieldHeight rows
    FRAME_NATIVE = 2,  // each frame stored as one run of samplesPerFrame samples
};

// Exact, case-sensitive; null when no standard has that name.
const VideoStandardPreset* findVideoStandardByName(std::string_view name);
// No range check: the value must be one of the enumerators.
const VideoStandardPreset& getVideoStandard(VideoStandard standard);

// Samples in one stored row: 1135 for PAL (whose true line is 1135.0064), else the whole line.
int32_t rowWidth(const VideoStandardPreset& preset);
// Rows of one stored field: the longer field of the frame.
int32_t fieldRows(const VideoStandardPreset& preset);
// One frame stored as two padded field rasters: 710510 for PAL, 478660 for NTSC, 478134 for PAL_M.
int64_t fieldPackedSamplesPerFrame(const VideoStandardPreset& preset);

// The geometry record a TBC sidecar would have carried for this standard.
metadata::VideoParameters makeVideoParameters(const VideoStandardPreset& preset, bool isSubcarrierLocked,
                                              HorizontalAlignment alignment);

// As makeVideoParameters, with the defaults raw captures imply: frame-native PAL is always
// subcarrier-locked, and locked or frame-native rows default to blanking start. A black level is
// given as a stored sample in `encoding`.
metadata::VideoParameters makeCvbsVideoParameters(const VideoStandardPreset& preset, SampleEncoding encoding,
                                                  std::optional<int32_t> blackLevel, FrameLayout layout,
                                                  std::optional<bool> isSubcarrierLocked = std::nullopt,
                                                  std::optional<HorizontalAlignment> alignment = std::nullopt);

}  // namespace tsr::format
