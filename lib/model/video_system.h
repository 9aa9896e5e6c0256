#pragma once
#include <array>
#include <cstdint>
#include <string>

// The video model stays in the metadata namespace: every layer reads it under that name.
namespace tsr::metadata {

enum class VideoSystem : int32_t { PAL = 0, NTSC = 1, PAL_M = 2, SECAM = 3 };

struct VideoSystemDefaults {
    VideoSystem system;
    const char* name;
    double fSC;
    int32_t lowestActiveFrameLine;
    int32_t defaultFirstActiveFrameLine;
    // Also the highest allowed last active frame line.
    int32_t defaultLastActiveFrameLine;
};

// Indexed by VideoSystem.
inline constexpr std::array<VideoSystemDefaults, 4> VIDEO_SYSTEM_DEFAULTS{{
    {VideoSystem::PAL, "PAL", 4433618.75, 2, 44, 619},
    {VideoSystem::NTSC, "NTSC", 315.0e6 / 88.0, 1, 39, 524},
    {VideoSystem::PAL_M, "PAL_M", 227.25 * 4.5e6 / 286.0, 1, 39, 524},
    {VideoSystem::SECAM, "SECAM", 4286000.0, 2, 44, 619},
}};

// The table row of a system; throws a runtime error for a value outside the enumeration.
const VideoSystemDefaults& videoSystemDefaults(VideoSystem system);

// Accepts the table names and the usual aliases, ignoring case, surrounding blanks, '-' vs '_'.
// On failure returns false and leaves system untouched.
bool parseVideoSystemName(const std::string& text, VideoSystem& system);
std::string normaliseVideoSystemName(const std::string& text);

}  // namespace tsr::metadata
