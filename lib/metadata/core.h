#pragma once
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/field.h"
#include "model/video_parameters.h"
#include "model/video_system.h"

namespace tsr::metadata {

class JsonReader;
class JsonWriter;
class LdDecodeMetaData;

// Writes the model as a compact JSON document that reads back to the same model; throws a
// runtime error when the video parameters are not valid or a number cannot be written.
void writeLdMetadataJson(const LdDecodeMetaData& metaData, std::ostream& output);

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
