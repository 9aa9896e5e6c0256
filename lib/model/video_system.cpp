/*
 * Looks up the constants of a video system and turns user text into a system. Text is first
 * brought to one canonical spelling, then compared with the table names and after that with the
 * aliases. Both lookups return the first match and share only constant tables.
 */
#include "model/video_system.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

namespace tsr::metadata {

namespace {

struct SystemAlias {
    std::string_view name;
    VideoSystem system;
};

// Names here must already be in normalised form, upper case with underscores, because the lookup
// compares them as they stand. A "pal-n" entry would not match anything.
constexpr SystemAlias SYSTEM_ALIASES[] = {
    {"PALM", VideoSystem::PAL_M},       {"MPAL", VideoSystem::PAL_M},
    {"NLINHA", VideoSystem::PAL_M},     {"N_LINHA", VideoSystem::PAL_M},
    {"PAL_N_LINHA", VideoSystem::PAL_M}, {"PAL_NLINHA", VideoSystem::PAL_M},
    {"NTSCJ", VideoSystem::NTSC},       {"NTSC_J", VideoSystem::NTSC},
    {"MESECAM", VideoSystem::SECAM},    {"ME_SECAM", VideoSystem::SECAM},
    {"PALN", VideoSystem::PAL},         {"PAL_N", VideoSystem::PAL},
    {"405", VideoSystem::PAL},          {"819", VideoSystem::PAL},
};

// The cast is needed because std::isspace is undefined for negative char values other than EOF.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const VideoSystemDefaults& videoSystemDefaults(VideoSystem system) {
    // A negative enumeration value wraps to a huge index, so the single upper bound check rejects
    // it too.
    const auto index = static_cast<size_t>(system);
    if (index >= VIDEO_SYSTEM_DEFAULTS.size())
        throw std::runtime_error("unknown video system " + std::to_string(index));
    return VIDEO_SYSTEM_DEFAULTS[index];
}

std::string normaliseVideoSystemName(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    std::string result;
    result.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        // Each character maps to exactly one, and runs are not collapsed: " ntsc-j " becomes
        // "NTSC_J", but "pal - m" becomes "PAL___M" and matches no name.
        if (c == ' ' || c == '-')
            result.push_back('_');
        else
            result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return result;
}

bool parseVideoSystemName(const std::string& text, VideoSystem& system) {
    const std::string name = normaliseVideoSystemName(text);
    for (const auto& row : VIDEO_SYSTEM_DEFAULTS) {
        if (name == normaliseVideoSystemName(row.name)) {
            system = row.system;
            return true;
        }
    }
    for (const auto& alias : SYSTEM_ALIASES) {
        if (name == alias.name) {
            system = alias.system;
            return true;
        }
    }
    return false;
}

}  // namespace tsr::metadata
