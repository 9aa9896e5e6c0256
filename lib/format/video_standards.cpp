/*
 * Turns a sampling standard into a VideoParameters record of geometry, levels and windows. A
 * constant preset is found by name or enumerator, and makeVideoParameters derives everything else
 * from it. makeCvbsVideoParameters settles the locking and alignment defaults first, calls
 * makeVideoParameters, and then replaces the black level if one was given.
 */
#include "format/video_standards.h"

#include <array>
#include <cmath>

#include "format/named_table.h"

namespace tsr::format {
namespace {

using metadata::VideoSystem;

// Rows must stay in enumerator order, since getVideoStandard indexes by value. The braced pair in
// each row is sync, then blanking.
constexpr std::array<VideoStandardPreset, 3> kVideoStandards{{
    {VideoStandard::PAL, "PAL", VideoSystem::PAL, 17734475.0, 4433618.75, 1135.0064, 709379, 625, 9.5,
     99.31306, 40, 948, {4, 256}, 256, 844},
    {VideoStandard::NTSC, "NTSC", VideoSystem::NTSC, 14318181.818181818, 3579545.4545454546, 910.0, 477750, 525,
     16.366666666666674, 76.0, 36, 768, {16, 240}, 282, 800},
    {VideoStandard::PAL_M, "PAL_M", VideoSystem::PAL_M, 14302447.552447554, 3575611.888111888, 909.0, 477225,
     525, 16.348681318681326, 76.0, 36, 768, {16, 240}, 282, 800},
}};

bool isPal(const VideoStandardPreset& preset) { return preset.standard == VideoStandard::PAL; }

}  // namespace

const VideoStandardPreset* findVideoStandardByName(std::string_view name) {
    return findByName(kVideoStandards, name);
}

const VideoStandardPreset& getVideoStandard(VideoStandard standard) {
    return kVideoStandards[static_cast<size_t>(standard)];
}

int32_t rowWidth(const VideoStandardPreset& preset) {
    return isPal(preset) ? 1135 : static_cast<int32_t>(preset.samplesPerLine);
}

// Integer division drops the half line before the 1 is added: 625 gives 312 + 1 = 313 rows, 525
// gives 262 + 1 = 263.
int32_t fieldRows(const VideoStandardPreset& preset) { return preset.linesPerFrame / 2 + 1; }

// The padding makes this larger than samplesPerFrame, by 1131 samples for PAL and 910 for NTSC, so
// the two sizes are not interchangeable.
int64_t fieldPackedSamplesPerFrame(const VideoStandardPreset& preset) {
    return int64_t{2} * rowWidth(preset) * fieldRows(preset);
}

metadata::VideoParameters makeVideoParameters(const VideoStandardPreset& preset, bool isSubcarrierLocked,
                                              HorizontalAlignment alignment) {
    metadata::VideoParameters params;
    params.system = preset.system;
    params.isSubcarrierLocked = isSubcarrierLocked;
    params.sampleRate = preset.sampleRate;
    params.fSC = preset.fsc;
    // Multiplying by 64 is the canonical shift left by 6: PAL white 844 becomes 54016 and blanking
    // 256 becomes 16384.
    params.white16bIre = preset.white10b * 64;
    params.black16bIre = preset.black10b * 64;
    params.blanking16bIre = preset.levels10b.blanking * 64;
    params.fieldWidth = rowWidth(preset);
    params.fieldHeight = fieldRows(preset);
    params.firstActiveFrameLine = isPal(preset) ? 44 : 39;
    params.lastActiveFrameLine = isPal(preset) ? 619 : 524;

    // Blanking-start rows place the windows from 0H; sync-start rows use fixed burst windows.
    // Either way the active window ends where the next line's blanking begins.
    int32_t activeLead = 0;
    if (alignment == HorizontalAlignment::BLANKING_START) {
        // Both burst edges are rounded from the exact sum. PAL starts at 9.5 + 99.31306 = 108.81,
        // stored as 109, and ends at 148.81, stored as 149.
        const double burstStart = preset.blankingRowZeroH + preset.burstStartFromZeroH;
        params.colourBurstStart = static_cast<int32_t>(std::lround(burstStart));
        params.colourBurstEnd = static_cast<int32_t>(std::lround(preset.burstLength + burstStart));
        // A lead equal to the active width puts the window flush with the row end: 187 to 1135 for
        // PAL.
        activeLead = preset.activeWidth;
    } else {
        params.colourBurstStart = isPal(preset) ? 98 : 75;
        params.colourBurstEnd = isPal(preset) ? 138 : 95;
        // Rows that start at 0H end inside the next line's blanking, so the window moves left by
        // blankingRowZeroH, rounded up. PAL gets a lead of 958 and a window from 177 to 1125.
        activeLead = static_cast<int32_t>(std::ceil(preset.activeWidth + preset.blankingRowZeroH));
    }
    params.activeVideoStart = params.fieldWidth - activeLead;
    params.activeVideoEnd = params.fieldWidth + preset.activeWidth - activeLead;
    params.isValid = true;
    return params;
}

metadata::VideoParameters makeCvbsVideoParameters(const VideoStandardPreset& preset, SampleEncoding encoding,
                                                  std::optional<int32_t> blackLevel, FrameLayout layout,
                                                  std::optional<bool> isSubcarrierLocked,
                                                  std::optional<HorizontalAlignment> alignment) {
    // Only FRAME_NATIVE changes the defaults; AUTO acts like FIELD_RASTER here.
    const bool frameNative = layout == FrameLayout::FRAME_NATIVE;
    // A frame-native PAL file holds whole 709379-sample frames, which only a locked capture produces.
    const bool locked = (frameNative && isPal(preset)) || isSubcarrierLocked.value_or(false);
    const HorizontalAlignment defaultAlignment =
        frameNative || locked ? HorizontalAlignment::BLANKING_START : HorizontalAlignment::SYNC_START;
    // An explicit alignment wins over the default, whereas an explicit false for locking does not
    // unlock frame-native PAL.
    metadata::VideoParameters params = makeVideoParameters(preset, locked, alignment.value_or(defaultAlignment));
    // Tests whether a level was given, not its value, so a stored level of 0 still replaces the
    // preset's black.
    if (blackLevel) {
        // The stored word is the low 16 bits, read as signed like every stored sample.
        params.black16bIre = convertCompositeSampleToCanonical(encoding, static_cast<int16_t>(*blackLevel),
                                                               preset.levels10b.blanking);
    }
    return params;
}

}  // namespace tsr::format
