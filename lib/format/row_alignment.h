#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/video_standards.h"

namespace tsr::format {

// Canonical level halfway between sync tip and blanking: 8320 for PAL, 8192 for NTSC and PAL_M.
int32_t syncThreshold16(SampleLevels10b levels);

// Where the line's 0H (the leading sync edge at half amplitude) sits in the stored rows, in
// samples from the row start: the upper median over the rows that show a clean edge. Nothing
// when fewer than half of the rows do. Rows are read circularly; `samples` holds rowCount rows
// of rowWidth canonical samples (rows beyond its end are not counted).
std::optional<double> measureRowZeroH(std::span<const uint16_t> samples, int32_t rowCount, int32_t rowWidth,
                                      SampleLevels10b levels);

// Which cut a frame-native capture's rows have, from the measured 0H. Logs the decision under
// `label`; anything other than a blanking-start cut is served with sync-start windows.
HorizontalAlignment resolveFrameNativeAlignment(const VideoStandardPreset& preset, std::optional<double> zeroH,
                                                std::string_view label);

}  // namespace tsr::format
