#pragma once
#include <cstdint>
#include <optional>

#include "format/signal_state.h"
#include "format/video_standards.h"

namespace tsr::format {

// The layout of a raw file: a requested layout other than AUTO stands; AUTO is told from the
// frame count or file size, and only for standard decoder-compatible signals (else FIELD_RASTER).
// Ambiguous or unmatched sizes warn and fall back to FIELD_RASTER.
FrameLayout resolveFrameLayout(FrameLayout requested, const VideoStandardPreset& preset, SignalState signalState,
                               int32_t bytesPerSample, int64_t fileSizeBytes,
                               std::optional<int64_t> frameCount = std::nullopt);

// Bytes to read for rows firstRow..lastRow (inclusive) of one field of a frame-native file,
// followed by `padSamples` samples the file does not hold (the second field runs past the frame).
struct FrameNativeReadPlan {
    int64_t byteOffset = 0;
    int64_t byteLength = 0;
    int64_t padSamples = 0;
};

// `fieldIndex` is 0-based; odd indices are the second field of frame fieldIndex / 2.
FrameNativeReadPlan planFrameNativeFieldRead(const VideoStandardPreset& preset, int64_t fieldIndex,
                                             int32_t firstRow, int32_t lastRow, int32_t bytesPerSample);

}  // namespace tsr::format
