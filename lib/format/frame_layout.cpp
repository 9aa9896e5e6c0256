/*
 * Tells how frames are stored in a raw file by comparing its size with two candidate frame sizes,
 * and works out which bytes hold a range of rows of one field in a frame-native file. The two
 * functions share no state. Both count in samples first and multiply by bytesPerSample to reach
 * bytes.
 */
#include "format/frame_layout.h"

#include <algorithm>

#include "base/log.h"

namespace tsr::format {
namespace {

// A size of 0 passes, so callers must rule out empty files themselves. frameBytes must not be
// zero.
bool holdsWholeFrames(int64_t size, int64_t frameBytes) { return size % frameBytes == 0; }

bool holdsFrames(int64_t size, int64_t frameBytes, int64_t frames) {
    return size / frameBytes == frames && holdsWholeFrames(size, frameBytes);
}

}  // namespace

FrameLayout resolveFrameLayout(FrameLayout requested, const VideoStandardPreset& preset, SignalState signalState,
                               int32_t bytesPerSample, int64_t fileSizeBytes, std::optional<int64_t> frameCount) {
    if (requested != FrameLayout::AUTO) return requested;
    const SignalStatePreset& state = getSignalState(signalState);
    if (!state.isStandard || !state.isDecoderCompatible) return FrameLayout::FIELD_RASTER;

    const int64_t nativeBytes = int64_t{preset.samplesPerFrame} * bytesPerSample;
    const int64_t rasterBytes = fieldPackedSamplesPerFrame(preset) * bytesPerSample;
    // A nonsensical sample width matches nothing rather than dividing by zero.
    if (nativeBytes > 0 && rasterBytes > 0) {
        // A known frame count is the stronger evidence and is tried first. If it fits neither
        // layout, the size alone decides below.
        if (frameCount && *frameCount > 0) {
            if (holdsFrames(fileSizeBytes, nativeBytes, *frameCount)) return FrameLayout::FRAME_NATIVE;
            if (holdsFrames(fileSizeBytes, rasterBytes, *frameCount)) return FrameLayout::FIELD_RASTER;
        }
        if (fileSizeBytes > 0) {
            const bool native = holdsWholeFrames(fileSizeBytes, nativeBytes);
            const bool raster = holdsWholeFrames(fileSizeBytes, rasterBytes);
            if (native && !raster) return FrameLayout::FRAME_NATIVE;
            if (native && raster) {
                log::warn() << "resolveFrameLayout: file size matches both the frame-native"
                            << "and field-raster totals; assuming field raster";
                return FrameLayout::FIELD_RASTER;
            }
            if (raster) return FrameLayout::FIELD_RASTER;
        }
    }
    log::warn() << "resolveFrameLayout: file size matches neither the"
                << "frame-native nor the field-raster total; assuming field raster";
    return FrameLayout::FIELD_RASTER;
}

FrameNativeReadPlan planFrameNativeFieldRead(const VideoStandardPreset& preset, int64_t fieldIndex,
                                             int32_t firstRow, int32_t lastRow, int32_t bytesPerSample) {
    const int64_t width = rowWidth(preset);
    const int64_t frameSamples = preset.samplesPerFrame;
    // The second field begins right after all rows of the first. With 910 samples a row and 263
    // rows a field, that is sample 239330 of the frame.
    const int64_t fieldStart = fieldIndex % 2 != 0 ? width * fieldRows(preset) : 0;
    // Limited to the frame's end so that the byte length cannot turn negative for a row lying
    // wholly beyond it.
    const int64_t start = std::min(fieldStart + width * firstRow, frameSamples);
    const int64_t end = fieldStart + width * (int64_t{lastRow} + 1);
    const int64_t storedEnd = std::min(end, frameSamples);
    FrameNativeReadPlan plan;
    plan.byteOffset = ((fieldIndex / 2) * frameSamples + start) * bytesPerSample;
    if (lastRow < firstRow) return plan;  // an empty range reads and pads nothing
    plan.byteLength = (storedEnd - start) * bytesPerSample;
    // In the same example, a frame of 477750 samples ends before row 262 of the second field: end
    // is 478660, so 910 samples are padding.
    plan.padSamples = end - storedEnd;
    return plan;
}

}  // namespace tsr::format
