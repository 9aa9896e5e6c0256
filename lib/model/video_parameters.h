/*
 * Gathers the capture-wide settings into one copyable value that goes to and from JSON. The
 * numeric members start at -1, so one that was not set can be told from a real 0.
 */
#pragma once
#include <cstdint>
#include <string>

#include "model/video_system.h"

namespace tsr::metadata {

class JsonReader;
class JsonWriter;

// The capture-wide geometry and levels that every decoder reads.
struct VideoParameters {
    int32_t numberOfSequentialFields = -1;
    // Needs its own initialiser, because the zero value of the enumeration is PAL.
    VideoSystem system = VideoSystem::NTSC;
    bool isSubcarrierLocked = false;
    bool isWidescreen = false;
    int32_t colourBurstStart = -1;
    int32_t colourBurstEnd = -1;
    int32_t activeVideoStart = -1;
    int32_t activeVideoEnd = -1;
    int32_t white16bIre = -1;
    int32_t black16bIre = -1;
    int32_t blanking16bIre = -1;
    int32_t fieldWidth = -1;
    int32_t fieldHeight = -1;
    double sampleRate = -1.0;
    bool isMapped = false;
    std::string tapeFormat;
    std::string gitBranch;
    std::string gitCommit;
    double fSC = -1.0;
    int32_t firstActiveFrameLine = -1;
    int32_t lastActiveFrameLine = -1;
    bool isValid = false;

    // Defined with the JSON sidecar format.
    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    // Covers gitBranch and gitCommit too, so records that differ only there are unequal.
    bool operator==(const VideoParameters&) const = default;
};

}  // namespace tsr::metadata
