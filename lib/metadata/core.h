#pragma once
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "metadata/dropouts.h"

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

class JsonReader;
class JsonWriter;
class LdDecodeMetaData;

// Writes the model as a compact JSON document that reads back to the same model; throws a
// runtime error when the video parameters are not valid or a number cannot be written.
void writeLdMetadataJson(const LdDecodeMetaData& metaData, std::ostream& output);

struct VideoParameters {
    int32_t numberOfSequentialFields = -1;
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

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const VideoParameters&) const = default;
};

struct VitsMetrics {
    bool inUse = false;
    double wSNR = 0.0;
    double bPSNR = 0.0;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const VitsMetrics&) const = default;
};

struct Vbi {
    bool inUse = false;
    std::array<int32_t, 3> vbiData{};

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const Vbi&) const = default;
};

struct ClosedCaption {
    bool inUse = false;
    int32_t data0 = -1;
    int32_t data1 = -1;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const ClosedCaption&) const = default;
};

struct Ntsc {
    bool inUse = false;
    bool isFmCodeDataValid = false;
    int32_t fmCodeData = 0;
    bool fieldFlag = false;
    bool isVideoIdDataValid = false;
    int32_t videoIdData = 0;
    bool whiteFlag = false;

    // The closed-caption bytes that older sidecars keep inside the NTSC object go to cc.
    void read(JsonReader& reader, ClosedCaption& cc);
    void write(JsonWriter& writer) const;
    bool operator==(const Ntsc&) const = default;
};

struct Vitc {
    bool inUse = false;
    std::array<int32_t, 8> vitcData{};

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const Vitc&) const = default;
};

struct Field {
    int32_t seqNo = 0;
    bool isFirstField = false;
    int32_t syncConf = 0;
    double medianBurstIRE = 0.0;
    int32_t fieldPhaseID = -1;
    int32_t audioSamples = -1;
    VitsMetrics vitsMetrics;
    Vbi vbi;
    Ntsc ntsc;
    Vitc vitc;
    ClosedCaption cc;
    DropOuts dropOuts;
    bool pad = false;
    double diskLoc = -1.0;
    int64_t fileLoc = -1;
    int32_t decodeFaults = -1;
    int32_t efmTValues = -1;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const Field&) const = default;
};

struct PcmAudioParameters {
    double sampleRate = -1.0;
    bool isLittleEndian = false;
    bool isSigned = false;
    int32_t bits = -1;
    bool isValid = false;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const PcmAudioParameters&) const = default;
};

// Active frame lines requested by a caller; -1 means not specified.
struct LineParameters {
    int32_t firstActiveFrameLine = -1;
    int32_t lastActiveFrameLine = -1;

    // Resets out-of-bounds lines to the system defaults (with a warning each) and stores the
    // result both in the video parameters and back in this record.
    void applyTo(VideoParameters& videoParameters);
};

// LaserDisc CLV time code; -1 in any part means unknown.
struct ClvTimecode {
    int32_t hours = -1;
    int32_t minutes = -1;
    int32_t seconds = -1;
    int32_t pictureNumber = -1;

    bool operator==(const ClvTimecode&) const = default;
};

// The capture metadata: capture-wide parameters plus one record per field (field numbers are
// 1-based, field n at position n - 1).
class LdDecodeMetaData {
public:
    LdDecodeMetaData();

    // ".json" (any case) selects the JSON reader, anything else the SQLite reader. On failure the
    // thread's last error holds the reason and the model must not be used.
    bool read(const std::string& path);
    bool readJsonImpl(const std::string& path);
    // Defined with the SQLite sidecar format.
    bool readSqliteImpl(const std::string& path);
    bool write(const std::string& path) const;

    void clear();
    void initialiseVideoSystemParameters();
    void processLineParameters(LineParameters& lineParameters);
    void overrideVideoSystem(VideoSystem system);
    std::string getVideoSystemDescription() const;

    // Throw a runtime error until a sidecar was read or the parameters were set.
    VideoParameters& getVideoParameters();
    const VideoParameters& getVideoParameters() const;
    void setVideoParameters(const VideoParameters& videoParameters);
    PcmAudioParameters& getPcmAudioParameters();
    const PcmAudioParameters& getPcmAudioParameters() const;
    void setPcmAudioParameters(const PcmAudioParameters& pcmAudioParameters);

    int32_t getNumberOfFields() const;
    void setNumberOfFields(int32_t numberOfFields);
    int32_t getNumberOfFrames() const;
    void setIsFirstFieldFirst(bool isFirstFieldFirst);
    bool getIsFirstFieldFirst() const;

    // Out-of-range field numbers log an error; getters then return a shared record of defaults
    // and updaters change nothing.
    const Field& getField(int32_t fieldNumber) const;
    const VitsMetrics& getFieldVitsMetrics(int32_t fieldNumber) const;
    const Vbi& getFieldVbi(int32_t fieldNumber) const;
    const Ntsc& getFieldNtsc(int32_t fieldNumber) const;
    const Vitc& getFieldVitc(int32_t fieldNumber) const;
    const ClosedCaption& getFieldClosedCaption(int32_t fieldNumber) const;
    const DropOuts& getFieldDropOuts(int32_t fieldNumber) const;

    void updateField(const Field& field, int32_t fieldNumber);
    void updateFieldVitsMetrics(const VitsMetrics& vitsMetrics, int32_t fieldNumber);
    void updateFieldVbi(const Vbi& vbi, int32_t fieldNumber);
    void updateFieldNtsc(const Ntsc& ntsc, int32_t fieldNumber);
    void updateFieldVitc(const Vitc& vitc, int32_t fieldNumber);
    void updateFieldClosedCaption(const ClosedCaption& cc, int32_t fieldNumber);
    void updateFieldDropOuts(const DropOuts& dropOuts, int32_t fieldNumber);
    void clearFieldDropOuts(int32_t fieldNumber);

    // Appends a copy numbered after the last field.
    void appendField(const Field& field);

    // 1-based frame number to field numbers; -1 when the frame has no such field.
    int32_t getFieldNumber(int32_t frameNumber, int32_t which) const;
    int32_t getFirstFieldNumber(int32_t frameNumber) const;
    int32_t getSecondFieldNumber(int32_t frameNumber) const;

    void generatePcmAudioMap();
    int32_t getFieldPcmAudioStart(int32_t fieldNumber) const;
    int32_t getFieldPcmAudioLength(int32_t fieldNumber) const;

    int32_t convertClvTimecodeToFrameNumber(const ClvTimecode& clvTimecode) const;
    ClvTimecode convertFrameNumberToClvTimecode(int32_t frameNumber) const;

    bool operator==(const LdDecodeMetaData&) const = default;

private:
    friend void writeLdMetadataJson(const LdDecodeMetaData& metaData, std::ostream& output);

    Field* mutableField(int32_t fieldNumber, const char* caller);
    const Field* findField(int64_t fieldNumber, const char* caller) const;
    const Field& fieldOrDefaults(int32_t fieldNumber, const char* caller) const;

    bool isFirstFieldFirst_ = true;
    VideoParameters videoParameters_;
    PcmAudioParameters pcmAudioParameters_;
    std::vector<Field> fields_;
    std::vector<int32_t> pcmAudioFieldStartSampleMap_;
    std::vector<int32_t> pcmAudioFieldLengthMap_;
};

}  // namespace tsr::metadata
