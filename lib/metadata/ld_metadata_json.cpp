/*
 * Converts between a JSON document and the records of LdDecodeMetaData. In each record read()
 * dispatches on member names and skips unknown ones, while write() emits the members in a fixed
 * order. Reading starts in readJsonImpl(), where the exceptions thrown by nested records are
 * turned into a log message and false. Reading a record also sets its isValid or inUse flag where
 * it has one, and the optional records are written only if that flag is set. The document's field
 * count must agree with its fields array.
 */
#include "metadata/ld_metadata_json.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>

#include "base/log.h"
#include "metadata/json_io.h"
#include "metadata/read_cancel.h"

namespace tsr::metadata {

namespace {

// Reads the members of one object; unknown ones must be discarded by onMember. The key refers to
// the reader's buffer and is only valid until onMember reads further.
template <typename OnMember>
void readObject(JsonReader& reader, OnMember&& onMember) {
    // onMember must consume exactly one value per call, because the next readMember() expects a
    // comma or the closing brace.
    reader.beginObject();
    while (reader.readMember()) onMember(std::string_view(reader.memberName()));
    reader.endObject();
}

// onElement is called with the reader standing before an element and must consume exactly that one
// value.
template <typename OnElement>
void readArray(JsonReader& reader, OnElement&& onElement) {
    reader.beginArray();
    while (reader.readElement()) onElement();
    reader.endArray();
}

// The first N elements in order, the rest read and dropped, missing ones 0.
template <size_t N>
void readFixedIntArray(JsonReader& reader, std::array<int32_t, N>& values) {
    // Clearing first means that a short array, or a second one of the same name, leaves no older
    // values behind.
    values.fill(0);
    size_t count = 0;
    readArray(reader, [&] {
        int32_t value;
        reader.read(value);
        // With N = 3, [1,2,3,4] gives 1, 2, 3 and [7] gives 7, 0, 0. Surplus elements still have
        // to be read so that the reader gets past them.
        if (count < N) values[count++] = value;
    });
}

void readIntList(JsonReader& reader, std::vector<int32_t>& values) {
    // A repeated member replaces the earlier list and does not extend it.
    values.clear();
    readArray(reader, [&] {
        int32_t value;
        reader.read(value);
        values.push_back(value);
    });
}

// Writes all N elements, zeros included, so the length does not show how many were present when
// the array was read.
template <size_t N>
void writeIntArray(JsonWriter& writer, const std::array<int32_t, N>& values) {
    writer.beginArray();
    for (const int32_t value : values) {
        writer.writeElement();
        writer.write(value);
    }
    writer.endArray();
}

// The type of value picks the JsonWriter overload, so integers, doubles, booleans and strings each
// get their own form.
template <typename T>
void writeMember(JsonWriter& writer, const char* name, const T& value) {
    writer.writeMember(name);
    writer.write(value);
}

// The least bytes one field object can take in a document ("{}" and a comma); bounds how many
// records a claimed field count may reserve.
constexpr uintmax_t MIN_FIELD_OBJECT_BYTES = 3;

}  // namespace

// Members may come in any order, so the video system is only worked out once the whole object has
// been read. Members that the document lacks keep the values they had before the call.
void VideoParameters::read(JsonReader& reader) {
    // These two are only inputs to the choice of system below and are not stored.
    std::string systemName;
    bool isSourcePal = false;
    readObject(reader, [&](std::string_view key) {
        if (key == "numberOfSequentialFields") reader.read(numberOfSequentialFields);
        else if (key == "system") reader.read(systemName);
        else if (key == "isSourcePal") reader.read(isSourcePal);
        else if (key == "isSubcarrierLocked") reader.read(isSubcarrierLocked);
        else if (key == "isWidescreen") reader.read(isWidescreen);
        else if (key == "colourBurstStart") reader.read(colourBurstStart);
        else if (key == "colourBurstEnd") reader.read(colourBurstEnd);
        else if (key == "activeVideoStart") reader.read(activeVideoStart);
        else if (key == "activeVideoEnd") reader.read(activeVideoEnd);
        else if (key == "white16bIre") reader.read(white16bIre);
        else if (key == "black16bIre") reader.read(black16bIre);
        else if (key == "blanking16bIre") reader.read(blanking16bIre);
        else if (key == "fieldWidth") reader.read(fieldWidth);
        else if (key == "fieldHeight") reader.read(fieldHeight);
        else if (key == "sampleRate") reader.read(sampleRate);
        else if (key == "isMapped") reader.read(isMapped);
        else if (key == "tapeFormat") reader.read(tapeFormat);
        else if (key == "gitBranch") reader.read(gitBranch);
        else if (key == "gitCommit") reader.read(gitCommit);
        else reader.discard();
    });
    // A system name takes precedence over isSourcePal; an empty name counts as absent. An unknown
    // name is an error and does not fall back to the flag.
    if (!systemName.empty()) {
        if (!parseVideoSystemName(systemName, system))
            reader.throwError("unknown value for videoParameters.system");
    } else if (isSourcePal) {
        // The field height separates the two PAL systems: 313 lines give PAL, 263 give PAL_M. This
        // needs fieldHeight, which may follow isSourcePal in the document.
        system = fieldHeight > 299 ? VideoSystem::PAL : VideoSystem::PAL_M;
    } else {
        // Also the result when the document has neither member.
        system = VideoSystem::NTSC;
    }
    // -1 means that no blanking level was given, and the black level takes its place. This too
    // must wait for the end of the object, as black16bIre may come later.
    if (blanking16bIre == -1) blanking16bIre = black16bIre;
    // Set last, so an object that fails to parse does not become valid through this call.
    // readJsonImpl() relies on the flag to size the field list and to reject documents without
    // this object.
    isValid = true;
}

// Writes the resolved values: the system goes out by name and isSourcePal not at all, so reading
// the result back takes the name branch in read().
void VideoParameters::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "numberOfSequentialFields", numberOfSequentialFields);
    writeMember(writer, "system", videoSystemDefaults(system).name);
    writeMember(writer, "isSubcarrierLocked", isSubcarrierLocked);
    writeMember(writer, "isWidescreen", isWidescreen);
    writeMember(writer, "colourBurstStart", colourBurstStart);
    writeMember(writer, "colourBurstEnd", colourBurstEnd);
    writeMember(writer, "activeVideoStart", activeVideoStart);
    writeMember(writer, "activeVideoEnd", activeVideoEnd);
    writeMember(writer, "white16bIre", white16bIre);
    writeMember(writer, "black16bIre", black16bIre);
    writeMember(writer, "blanking16bIre", blanking16bIre);
    writeMember(writer, "fieldWidth", fieldWidth);
    writeMember(writer, "fieldHeight", fieldHeight);
    writeMember(writer, "sampleRate", sampleRate);
    writeMember(writer, "isMapped", isMapped);
    writeMember(writer, "tapeFormat", tapeFormat);
    writeMember(writer, "gitBranch", gitBranch);
    writeMember(writer, "gitCommit", gitCommit);
    writer.endObject();
}

void PcmAudioParameters::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "sampleRate") reader.read(sampleRate);
        else if (key == "isLittleEndian") reader.read(isLittleEndian);
        else if (key == "isSigned") reader.read(isSigned);
        else if (key == "bits") reader.read(bits);
        else reader.discard();
    });
    // The presence of the object is what counts: even {} sets the flag, and writeLdMetadataJson()
    // then writes the object again.
    isValid = true;
}

void PcmAudioParameters::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "sampleRate", sampleRate);
    writeMember(writer, "isLittleEndian", isLittleEndian);
    writeMember(writer, "isSigned", isSigned);
    writeMember(writer, "bits", bits);
    writer.endObject();
}

void VitsMetrics::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "wSNR") reader.read(wSNR);
        else if (key == "bPSNR") reader.read(bPSNR);
        else reader.discard();
    });
    // Set even if neither metric was present, since Field::write() uses it to decide whether the
    // object appears.
    inUse = true;
}

void VitsMetrics::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "wSNR", wSNR);
    writeMember(writer, "bPSNR", bPSNR);
    writer.endObject();
}

// An object without vbiData leaves the array as it was but still marks the record as in use.
void Vbi::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "vbiData") readFixedIntArray(reader, vbiData);
        else reader.discard();
    });
    inUse = true;
}

void Vbi::write(JsonWriter& writer) const {
    writer.beginObject();
    // writeMember() is called on the writer directly because the value is an array, which the
    // helper of that name cannot write.
    writer.writeMember("vbiData");
    writeIntArray(writer, vbiData);
    writer.endObject();
}

// Takes the field's closed caption record as well, because ccData0 and ccData1 may appear inside
// the ntsc object although they are stored in cc.
void Ntsc::read(JsonReader& reader, ClosedCaption& cc) {
    readObject(reader, [&](std::string_view key) {
        if (key == "isFmCodeDataValid") reader.read(isFmCodeDataValid);
        else if (key == "fmCodeData") reader.read(fmCodeData);
        else if (key == "fieldFlag") reader.read(fieldFlag);
        else if (key == "isVideoIdDataValid") reader.read(isVideoIdDataValid);
        else if (key == "videoIdData") reader.read(videoIdData);
        else if (key == "whiteFlag") reader.read(whiteFlag);
        else if (key == "ccData0") {
            // Either byte alone marks the captions as in use. If the field also has a cc object,
            // whichever comes later in the document overwrites the values.
            reader.read(cc.data0);
            cc.inUse = true;
        } else if (key == "ccData1") {
            reader.read(cc.data1);
            cc.inUse = true;
        } else {
            reader.discard();
        }
    });
    inUse = true;
}

// Leaves out the caption data, even if it was read from this object; Field::write() emits it as a
// separate cc object.
void Ntsc::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "isFmCodeDataValid", isFmCodeDataValid);
    writeMember(writer, "fmCodeData", fmCodeData);
    writeMember(writer, "fieldFlag", fieldFlag);
    writeMember(writer, "isVideoIdDataValid", isVideoIdDataValid);
    writeMember(writer, "videoIdData", videoIdData);
    writeMember(writer, "whiteFlag", whiteFlag);
    writer.endObject();
}

// Works like Vbi::read(): a short vitcData is padded with zeros and surplus elements are dropped.
void Vitc::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "vitcData") readFixedIntArray(reader, vitcData);
        else reader.discard();
    });
    inUse = true;
}

void Vitc::write(JsonWriter& writer) const {
    writer.beginObject();
    writer.writeMember("vitcData");
    writeIntArray(writer, vitcData);
    writer.endObject();
}

// Handles the separate cc object; Ntsc::read() is the other route by which the same record gets
// filled.
void ClosedCaption::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "data0") reader.read(data0);
        else if (key == "data1") reader.read(data1);
        else reader.discard();
    });
    inUse = true;
}

void ClosedCaption::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "data0", data0);
    writeMember(writer, "data1", data1);
    writer.endObject();
}

void DropOuts::read(JsonReader& reader) {
    // Without this, a list missing from the document would keep its old entries and could pass or
    // fail the size check below by accident.
    clear();
    readObject(reader, [&](std::string_view key) {
        if (key == "startx") readIntList(reader, startx_);
        else if (key == "endx") readIntList(reader, endx_);
        else if (key == "fieldLine") readIntList(reader, fieldLine_);
        else reader.discard();
    });
    // The three lists are parallel: entry i of each together describes one dropout, for example
    // startx 10, endx 20, fieldLine 5. Sizes of 2, 2 and 1 are refused, while an object without
    // any of the lists is valid and empty.
    if (startx_.size() != endx_.size() || startx_.size() != fieldLine_.size())
        reader.throwError("dropout array sizes do not match");
}

void DropOuts::write(JsonWriter& writer) const {
    // Does for a vector what writeIntArray() does for a fixed array; an empty list is written as
    // [].
    const auto writeList = [&writer](const char* name, const std::vector<int32_t>& values) {
        writer.writeMember(name);
        writer.beginArray();
        for (const int32_t value : values) {
            writer.writeElement();
            writer.write(value);
        }
        writer.endArray();
    };
    writer.beginObject();
    writeList("startx", startx_);
    writeList("endx", endx_);
    writeList("fieldLine", fieldLine_);
    writer.endObject();
}

// No member is required, so {} is accepted and leaves the record unchanged. Nested records consume
// their own object, braces included.
void Field::read(JsonReader& reader) {
    readObject(reader, [&](std::string_view key) {
        if (key == "seqNo") reader.read(seqNo);
        else if (key == "isFirstField") reader.read(isFirstField);
        else if (key == "syncConf") reader.read(syncConf);
        else if (key == "medianBurstIRE") reader.read(medianBurstIRE);
        else if (key == "fieldPhaseID") reader.read(fieldPhaseID);
        else if (key == "audioSamples") reader.read(audioSamples);
        else if (key == "decodeFaults") reader.read(decodeFaults);
        else if (key == "efmTValues") reader.read(efmTValues);
        else if (key == "diskLoc") reader.read(diskLoc);
        else if (key == "fileLoc") reader.read(fileLoc);
        else if (key == "pad") reader.read(pad);
        else if (key == "vitsMetrics") vitsMetrics.read(reader);
        else if (key == "vbi") vbi.read(reader);
        else if (key == "ntsc") ntsc.read(reader, cc);
        else if (key == "vitc") vitc.read(reader);
        else if (key == "cc") cc.read(reader);
        else if (key == "dropOuts") dropOuts.read(reader);
        else reader.discard();
    });
}

// The plain members are written for every field, the nested records only when they hold something.
void Field::write(JsonWriter& writer) const {
    writer.beginObject();
    writeMember(writer, "seqNo", seqNo);
    writeMember(writer, "isFirstField", isFirstField);
    writeMember(writer, "syncConf", syncConf);
    writeMember(writer, "medianBurstIRE", medianBurstIRE);
    writeMember(writer, "fieldPhaseID", fieldPhaseID);
    writeMember(writer, "audioSamples", audioSamples);
    writeMember(writer, "decodeFaults", decodeFaults);
    writeMember(writer, "efmTValues", efmTValues);
    writeMember(writer, "diskLoc", diskLoc);
    writeMember(writer, "fileLoc", fileLoc);
    writeMember(writer, "pad", pad);
    // Name and record are skipped together, since a name without a value would break the document.
    const auto writeRecord = [&writer](const char* name, bool inUse, const auto& record) {
        if (!inUse) return;
        writer.writeMember(name);
        record.write(writer);
    };
    writeRecord("vitsMetrics", vitsMetrics.inUse, vitsMetrics);
    writeRecord("vbi", vbi.inUse, vbi);
    writeRecord("ntsc", ntsc.inUse, ntsc);
    writeRecord("vitc", vitc.inUse, vitc);
    writeRecord("cc", cc.inUse, cc);
    // Dropouts are judged by their content, so an empty dropOuts object that was read is not
    // written again.
    writeRecord("dropOuts", !dropOuts.empty(), dropOuts);
    writer.endObject();
}

// Returns false with a log message if the document cannot be opened, parsed or matched to its own
// field count. After a failure past clear() the object may hold part of the document, so its
// contents should not be used.
bool LdDecodeMetaData::readJsonImpl(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log::fail() << "Opening JSON input file failed:" << path;
        return false;
    }
    // Done only after the file has opened, so a wrong path leaves the earlier contents alone.
    // Without it, new fields would be appended to the old ones.
    clear();
    std::error_code sizeError;
    // This overload reports failure through sizeError and does not throw; an unknown size only
    // means that no space is reserved.
    const uintmax_t fileSize = std::filesystem::file_size(path, sizeError);
    try {
        JsonReader reader(file);
        readObject(reader, [&](std::string_view key) {
            if (key == "videoParameters") {
                videoParameters_.read(reader);
            } else if (key == "pcmAudioParameters") {
                pcmAudioParameters_.read(reader);
            } else if (key == "fields") {
                // Reserving the claimed count avoids the peak of a growing list; the file size
                // bounds what a bogus count can ask for.
                if (videoParameters_.isValid && videoParameters_.numberOfSequentialFields > 0 &&
                    !sizeError) {
                    // A file of 3000 bytes that claims 1000000 fields reserves 3000 / 3 = 1000
                    // records. If fields precedes videoParameters, nothing is reserved and the
                    // list grows as it is read.
                    fields_.reserve(static_cast<size_t>(
                        std::min<uintmax_t>(videoParameters_.numberOfSequentialFields,
                                            fileSize / MIN_FIELD_OBJECT_BYTES)));
                }
                readArray(reader, [&] {
                    // Polled once per field. The exception takes the same way out as a syntax
                    // error, so a cancelled read logs a message and returns false.
                    if (readCancelRequested()) reader.throwError("cancelled");
                    // The record is filled in place at the end of the list; one that fails halfway
                    // stays there.
                    fields_.emplace_back().read(reader);
                });
            } else {
                reader.discard();
            }
        });
    } catch (const std::bad_alloc&) {
        // This handler must stand before the next one, because bad_alloc derives from
        // std::exception and would otherwise be logged as a parsing error.
        throw;  // memory exhaustion is not a fault of the document
    } catch (const std::exception& error) {
        log::fail() << "Parsing JSON file failed:" << error.what();
        return false;
    }
    // An absent object is no syntax error, so it has to be tested for here.
    if (!videoParameters_.isValid) {
        log::fail() << "JSON file invalid: videoParameters object is not defined";
        return false;
    }
    // A claim of 4 with three entries in the array fails. A document without a fields array passes
    // only if it claims 0.
    if (getNumberOfFields() != videoParameters_.numberOfSequentialFields) {
        log::fail() << "JSON file invalid: numberOfSequentialFields does not match fields array";
        return false;
    }
    // The derived data is computed last, after the parameters and the field count have passed
    // their checks.
    initialiseVideoSystemParameters();
    generatePcmAudioMap();
    return true;
}

// Puts videoParameters before fields, the order that lets readJsonImpl() reserve space for the
// records.
void writeLdMetadataJson(const LdDecodeMetaData& metaData, std::ostream& output) {
    JsonWriter writer(output);
    writer.beginObject();
    writer.writeMember("videoParameters");
    // The field count is written as stored in the parameters and is not taken from fields_; if the
    // two differ, readJsonImpl() refuses the result.
    metaData.getVideoParameters().write(writer);
    // The object is left out entirely when invalid, because reading it back, even with default
    // values, would mark it as valid.
    if (metaData.pcmAudioParameters_.isValid) {
        writer.writeMember("pcmAudioParameters");
        metaData.pcmAudioParameters_.write(writer);
    }
    writer.writeMember("fields");
    writer.beginArray();
    for (const Field& field : metaData.fields_) {
        writer.writeElement();
        field.write(writer);
    }
    writer.endArray();
    writer.endObject();
}

bool writeLdMetadataJson(const LdDecodeMetaData& metaData, const std::string& path) {
    // Opening with trunc empties an existing file at once, so a write that fails later does not
    // preserve the old contents.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        log::fail() << "Opening JSON output file failed:" << path;
        return false;
    }
    try {
        // Throws if a number is infinite or NaN, which leaves an incomplete document in the file.
        writeLdMetadataJson(metaData, file);
        // Pushes the buffered bytes out now, so that a full disk shows in the stream state tested
        // below and not only when the file closes.
        file.flush();
    } catch (const std::exception& error) {
        log::fail() << "Writing JSON file failed:" << error.what();
        return false;
    }
    // By default a stream records write errors in its state without throwing, so the handler above
    // does not see them.
    if (!file) {
        log::fail() << "Writing JSON file failed:" << path;
        return false;
    }
    return true;
}

}  // namespace tsr::metadata
