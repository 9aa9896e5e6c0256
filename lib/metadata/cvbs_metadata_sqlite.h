#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "format/sample_encoding.h"
#include "format/signal_state.h"
#include "format/video_standards.h"

// The sidecar of a raw CVBS capture (by default the capture path with ".meta" for its extension):
// an SQLite database, user_version 7 to 10, whose cvbs_file table declares what the samples are.
namespace tsr::metadata {

struct CvbsMetadata {
    const format::VideoStandardPreset* videoStandard = nullptr;  // one of the constant presets
    format::SampleEncoding sampleEncoding = format::SampleEncoding::CVBS_U16_4FSC;
    format::SignalState signalState = format::SignalState::STANDARD_TBC_LOCKED;
    bool isYc = false;
    std::string decoder;
    std::optional<std::string> gitBranch;
    std::optional<std::string> gitCommit;
    std::optional<int64_t> numberOfSequentialFrames;
    // A stored sample value in the capture's encoding.
    std::optional<int32_t> blackLevel;
    std::optional<bool> hasNonstandardValues;
    std::optional<std::string> captureNotes;
};

// Opens the database read-only. On failure returns nothing and sets the thread's last error.
std::optional<CvbsMetadata> readCvbsMetadata(const std::string& path);

}  // namespace tsr::metadata
