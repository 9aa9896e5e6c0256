#pragma once
#include <cstdint>
#include <optional>

#include "format/video_standards.h"
#include "metadata/core.h"
#include "tessaro/tessaro.h"

// The TSR_STD_* codes of the flat interface and the video systems they name.
namespace tsr::capture {

// Nothing for 0 (not declared) and for unknown codes.
inline std::optional<metadata::VideoSystem> systemForStandardCode(int32_t code) {
    switch (code) {
    case TSR_STD_NTSC: return metadata::VideoSystem::NTSC;
    case TSR_STD_PAL: return metadata::VideoSystem::PAL;
    case TSR_STD_PAL_M: return metadata::VideoSystem::PAL_M;
    case TSR_STD_SECAM: return metadata::VideoSystem::SECAM;
    default: return std::nullopt;
    }
}

inline int32_t standardCodeForSystem(metadata::VideoSystem system) {
    switch (system) {
    case metadata::VideoSystem::NTSC: return TSR_STD_NTSC;
    case metadata::VideoSystem::PAL_M: return TSR_STD_PAL_M;
    case metadata::VideoSystem::SECAM: return TSR_STD_SECAM;
    default: return TSR_STD_PAL;
    }
}

// The sampling lattice of a system: SECAM captures sit on the PAL one.
inline const format::VideoStandardPreset& latticePreset(metadata::VideoSystem system) {
    switch (system) {
    case metadata::VideoSystem::NTSC: return format::getVideoStandard(format::VideoStandard::NTSC);
    case metadata::VideoSystem::PAL_M: return format::getVideoStandard(format::VideoStandard::PAL_M);
    default: return format::getVideoStandard(format::VideoStandard::PAL);
    }
}

inline bool is625LineSystem(metadata::VideoSystem system) {
    return system == metadata::VideoSystem::PAL || system == metadata::VideoSystem::SECAM;
}

}  // namespace tsr::capture
