/*
 * Holds the metadata of one field as plain value types. Field owns its sub-records by value,
 * dropout lists included, so copying a Field copies the whole tree and the copies share nothing.
 * The read and write members take the JSON reader and writer by reference, so forward declarations
 * are enough here, and the defaulted comparisons work member by member down the tree.
 */
#pragma once
#include <array>
#include <cstdint>

#include "model/dropouts.h"

namespace tsr::metadata {

class JsonReader;
class JsonWriter;

// One field's record; the read and write members are defined with the JSON sidecar format.
struct VitsMetrics {
    bool inUse = false;
    double wSNR = 0.0;
    double bPSNR = 0.0;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    // Doubles compare exactly here: the slightest rounding difference, or a NaN, makes two records
    // unequal.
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
    // -1 lies outside the range of a byte, so a default cannot be mistaken for a data value of 0.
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
    // 64 bits wide, unlike the other integer members, so values past 2147483647 fit.
    int64_t fileLoc = -1;
    int32_t decodeFaults = -1;
    int32_t efmTValues = -1;

    void read(JsonReader& reader);
    void write(JsonWriter& writer) const;
    bool operator==(const Field&) const = default;
};

}  // namespace tsr::metadata
