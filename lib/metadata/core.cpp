/*
 * Holds the metadata model of a capture in memory: capture-wide parameters, a vector of field
 * records and two audio maps derived from them. Field access goes through findField, which turns
 * 1-based numbers into positions and logs misses, so getters can fall back to shared defaults and
 * updaters can do nothing. Frame lookup uses the same check together with the field-order flag.
 * The parameter getters throw until their record is marked valid, and the audio maps are a
 * snapshot that later field changes do not refresh.
 */
#include "metadata/core.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "base/log.h"

namespace tsr::metadata {

namespace {

const char* const NOT_INITIALISED_VIDEO =
    "VideoParameters not initialized - metadata file may not have been read successfully";
const char* const NOT_INITIALISED_PCM =
    "PcmAudioParameters not initialized - metadata file may not have been read successfully";

// Created once, thread-safely, on first use.
const Field& emptyField() {
    // Static because callers receive a reference to it, which would dangle if the record were a
    // local.
    static const Field field;
    return field;
}

struct ClvRates {
    int32_t perSecond;
    int32_t perMinute;
    int32_t perHour;
};

// Every system other than PAL takes the 30 frames per second branch, PAL_M included. The larger
// units are multiples of 60: 25, 25 x 60 = 1500 and 1500 x 60 = 90000.
ClvRates clvRates(VideoSystem system) {
    if (system == VideoSystem::PAL) return {25, 1500, 90000};
    return {30, 1800, 108000};
}

}  // namespace

// Checks each line against the system's bounds first and the order of the pair last. The system in
// videoParameters selects the bounds, so it must be set before the call.
void LineParameters::applyTo(VideoParameters& videoParameters) {
    const auto& defaults = videoSystemDefaults(videoParameters.system);
    const int32_t lo = defaults.lowestActiveFrameLine;
    const int32_t defFirst = defaults.defaultFirstActiveFrameLine;
    const int32_t defLast = defaults.defaultLastActiveFrameLine;
    // Aliases rather than copies: the assignments below are what carry corrected values back into
    // this record.
    int32_t& first = firstActiveFrameLine;
    int32_t& last = lastActiveFrameLine;

    // Both lines share the same bounds, and the default last line doubles as the upper one, so a
    // request can narrow the window at the bottom but not extend it. An out-of-bounds -1 is
    // replaced without a warning because it means that nothing was requested.
    if (first < lo || first > defLast) {
        if (first != -1) {
            log::warn().separator("") << "Specified first active frame line " << first
                                      << " out of bounds (" << lo << " to " << defLast
                                      << "), resetting to default (" << defFirst << ").";
        }
        first = defFirst;
    }
    if (last < lo || last > defLast) {
        if (last != -1) {
            log::warn().separator("") << "Specified last active frame line " << last
                                      << " out of bounds (" << lo << " to " << defLast
                                      << "), resetting to default (" << defLast << ").";
        }
        last = defLast;
    }
    // Must follow both range checks, because a default filled in above can itself land after the
    // other, validly requested line. Equal lines pass and give a window of one line.
    if (last < first) {
        log::warn().separator("") << "Specified last active frame line " << last
                                  << " is before specified first active frame line " << first
                                  << ", resetting to defaults (" << defFirst << "-" << defLast
                                  << ").";
        first = defFirst;
        last = defLast;
    }
    videoParameters.firstActiveFrameLine = first;
    videoParameters.lastActiveFrameLine = last;
}

LdDecodeMetaData::LdDecodeMetaData() { clear(); }

bool LdDecodeMetaData::read(const std::string& path) {
    // Must be lower case, since the comparison below lowers only the characters of the path.
    const std::string_view suffix = ".json";
    // The length test comes first so that path.end() minus the suffix length stays within the
    // string. The cast to unsigned char is needed because std::tolower is undefined for negative
    // values other than EOF.
    const bool isJson =
        path.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), path.end() - suffix.size(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    return isJson ? readJsonImpl(path) : readSqliteImpl(path);
}

void LdDecodeMetaData::clear() {
    isFirstFieldFirst_ = true;
    videoParameters_ = VideoParameters();
    pcmAudioParameters_ = PcmAudioParameters();
    fields_.clear();
    pcmAudioFieldStartSampleMap_.clear();
    pcmAudioFieldLengthMap_.clear();
}

// Reads the system already stored, so that has to be assigned beforehand. The fresh LineParameters
// holds -1 in both lines, which applyTo takes as unspecified.
void LdDecodeMetaData::initialiseVideoSystemParameters() {
    videoParameters_.fSC = videoSystemDefaults(videoParameters_.system).fSC;
    LineParameters defaults;
    processLineParameters(defaults);
}

void LdDecodeMetaData::processLineParameters(LineParameters& lineParameters) {
    lineParameters.applyTo(videoParameters_);
}

// The new system is stored before the lines are processed, because applyTo looks up its bounds
// there. Active lines that fit the new system are kept and others fall back to its defaults; the
// sample rate, levels and field size are left as they were.
void LdDecodeMetaData::overrideVideoSystem(VideoSystem system) {
    videoParameters_.fSC = videoSystemDefaults(system).fSC;
    videoParameters_.system = system;
    LineParameters current{videoParameters_.firstActiveFrameLine,
                           videoParameters_.lastActiveFrameLine};
    processLineParameters(current);
}

std::string LdDecodeMetaData::getVideoSystemDescription() const {
    return videoSystemDefaults(videoParameters_.system).name;
}

VideoParameters& LdDecodeMetaData::getVideoParameters() {
    if (!videoParameters_.isValid) throw std::runtime_error(NOT_INITIALISED_VIDEO);
    return videoParameters_;
}

const VideoParameters& LdDecodeMetaData::getVideoParameters() const {
    if (!videoParameters_.isValid) throw std::runtime_error(NOT_INITIALISED_VIDEO);
    return videoParameters_;
}

// The flag is forced after the copy, so the getters accept the record even if the argument was not
// marked valid.
void LdDecodeMetaData::setVideoParameters(const VideoParameters& videoParameters) {
    videoParameters_ = videoParameters;
    videoParameters_.isValid = true;
}

PcmAudioParameters& LdDecodeMetaData::getPcmAudioParameters() {
    if (!pcmAudioParameters_.isValid) throw std::runtime_error(NOT_INITIALISED_PCM);
    return pcmAudioParameters_;
}

const PcmAudioParameters& LdDecodeMetaData::getPcmAudioParameters() const {
    if (!pcmAudioParameters_.isValid) throw std::runtime_error(NOT_INITIALISED_PCM);
    return pcmAudioParameters_;
}

void LdDecodeMetaData::setPcmAudioParameters(const PcmAudioParameters& pcmAudioParameters) {
    pcmAudioParameters_ = pcmAudioParameters;
    pcmAudioParameters_.isValid = true;
}

int32_t LdDecodeMetaData::getNumberOfFields() const { return static_cast<int32_t>(fields_.size()); }

// Changes only the declared count. The stored records, which getNumberOfFields counts, stay as
// they are, while generatePcmAudioMap goes by the declared count.
void LdDecodeMetaData::setNumberOfFields(int32_t numberOfFields) {
    videoParameters_.numberOfSequentialFields = numberOfFields;
}

int32_t LdDecodeMetaData::getNumberOfFrames() const {
    int32_t frames = getNumberOfFields() / 2;
    // If field 1 is not the kind that opens a frame, it has no partner and pairing starts at field
    // 2. With six fields the pairs are then 2-3 and 4-5, so the three frames drop to two.
    if (isFirstFieldFirst_ != getField(1).isFirstField) --frames;
    return frames;
}

void LdDecodeMetaData::setIsFirstFieldFirst(bool isFirstFieldFirst) {
    isFirstFieldFirst_ = isFirstFieldFirst;
}

bool LdDecodeMetaData::getIsFirstFieldFirst() const { return isFirstFieldFirst_; }

// Takes a 64-bit number so that getFieldNumber can probe beyond the 32-bit range without
// narrowing. The caller name serves only the log message. The result points into fields_, so
// appending a field can invalidate it.
const Field* LdDecodeMetaData::findField(int64_t fieldNumber, const char* caller) const {
    if (fieldNumber < 1 || fieldNumber > static_cast<int64_t>(fields_.size())) {
        log::error().separator("") << "LdDecodeMetaData::" << caller
                                   << "(): Requested field number " << fieldNumber
                                   << " out of bounds!";
        return nullptr;
    }
    return &fields_[static_cast<size_t>(fieldNumber - 1)];
}

Field* LdDecodeMetaData::mutableField(int32_t fieldNumber, const char* caller) {
    // Reuses the const lookup and its bounds check. Casting const away is allowed because this
    // method is non-const, so the records it reaches are modifiable.
    return const_cast<Field*>(findField(fieldNumber, caller));
}

const Field& LdDecodeMetaData::fieldOrDefaults(int32_t fieldNumber, const char* caller) const {
    const Field* field = findField(fieldNumber, caller);
    return field ? *field : emptyField();
}

const Field& LdDecodeMetaData::getField(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getField");
}

const VitsMetrics& LdDecodeMetaData::getFieldVitsMetrics(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldVitsMetrics").vitsMetrics;
}

const Vbi& LdDecodeMetaData::getFieldVbi(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldVbi").vbi;
}

const Ntsc& LdDecodeMetaData::getFieldNtsc(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldNtsc").ntsc;
}

const Vitc& LdDecodeMetaData::getFieldVitc(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldVitc").vitc;
}

const ClosedCaption& LdDecodeMetaData::getFieldClosedCaption(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldClosedCaption").cc;
}

const DropOuts& LdDecodeMetaData::getFieldDropOuts(int32_t fieldNumber) const {
    return fieldOrDefaults(fieldNumber, "getFieldDropOuts").dropOuts;
}

// Replaces the whole record, including seqNo, which is taken from the argument and not renumbered
// as in appendField.
void LdDecodeMetaData::updateField(const Field& field, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateField")) *target = field;
}

void LdDecodeMetaData::updateFieldVitsMetrics(const VitsMetrics& vitsMetrics, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldVitsMetrics"))
        target->vitsMetrics = vitsMetrics;
}

void LdDecodeMetaData::updateFieldVbi(const Vbi& vbi, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldVbi")) target->vbi = vbi;
}

void LdDecodeMetaData::updateFieldNtsc(const Ntsc& ntsc, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldNtsc")) target->ntsc = ntsc;
}

void LdDecodeMetaData::updateFieldVitc(const Vitc& vitc, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldVitc")) target->vitc = vitc;
}

void LdDecodeMetaData::updateFieldClosedCaption(const ClosedCaption& cc, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldClosedCaption")) target->cc = cc;
}

void LdDecodeMetaData::updateFieldDropOuts(const DropOuts& dropOuts, int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "updateFieldDropOuts"))
        target->dropOuts = dropOuts;
}

void LdDecodeMetaData::clearFieldDropOuts(int32_t fieldNumber) {
    if (Field* target = mutableField(fieldNumber, "clearFieldDropOuts")) target->dropOuts.clear();
}

void LdDecodeMetaData::appendField(const Field& field) {
    fields_.push_back(field);
    // The size is read after the push, so the number equals the record's 1-based position: the
    // third field appended gets 3, whatever seqNo the argument had.
    fields_.back().seqNo = getNumberOfFields();
    videoParameters_.numberOfSequentialFields = getNumberOfFields();
}

// Guesses the pair from the frame number, then slides both numbers forward until the first lands
// on a record with isFirstField set. Frame 3 begins with 5 and 6, or with 6 and 5 when the order
// flag is false. A value of 1 in which selects the first field and any other value the second.
int32_t LdDecodeMetaData::getFieldNumber(int32_t frameNumber, int32_t which) const {
    if (frameNumber < 1) {
        log::error() << "Invalid frame number, cannot determine fields";
        return -1;
    }
    // 64-bit so that frame numbers near the top of the 32-bit range cannot overflow.
    const int64_t count = getNumberOfFields();
    int64_t first = 2 * int64_t{frameNumber} - 1;
    int64_t second = 2 * int64_t{frameNumber};
    if (!isFirstFieldFirst_) std::swap(first, second);

    const auto isFirstField = [this](int64_t n) {
        const Field* field = findField(n, "getField");
        return field && field->isFirstField;
    };
    while (!isFirstField(first)) {
        // Both numbers must still be in range after the step. With six fields, the pair 5 and 6
        // cannot move on, so the search fails there. The -1 set in both passes the upper range
        // checks below and is caught by the test after them.
        if (first < count && second < count) {
            ++first;
            ++second;
        } else {
            log::error() << "Attempting to get field number failed - no isFirstField in metadata "
                            "before end of file";
            first = -1;
            second = -1;
            break;
        }
    }
    if (first > count) {
        log::error() << "first field number exceeds the available number of fields";
        return -1;
    }
    // A first field at the very end has no partner: with five fields, frame 3 gives 5 and 6. The
    // whole frame is then rejected, even if only its first field was asked for.
    if (second > count) {
        log::error() << "second field number exceeds the available number of fields";
        return -1;
    }
    // Returns before the second field is probed, so a failed search does not log a further
    // out-of-bounds error for field -1.
    if (first == -1) return -1;
    // Two first fields in a row only cause a warning; the numbers are still returned.
    if (isFirstField(second)) {
        log::warn() << "LdDecodeMetaData::getFieldNumber(): Both of the determined fields have "
                       "isFirstField set - the TBC source video is probably broken...";
    }
    return static_cast<int32_t>(which == 1 ? first : second);
}

int32_t LdDecodeMetaData::getFirstFieldNumber(int32_t frameNumber) const {
    return getFieldNumber(frameNumber, 1);
}

int32_t LdDecodeMetaData::getSecondFieldNumber(int32_t frameNumber) const {
    return getFieldNumber(frameNumber, 2);
}

// Lays the fields' audio end to end, so each start is the sum of the lengths before it. Throws
// when the video parameters are not valid, and must be run again after fields or their sample
// counts change.
void LdDecodeMetaData::generatePcmAudioMap() {
    const VideoParameters& videoParameters = getVideoParameters();
    log::debug() << "LdDecodeMetaData::generatePcmAudioMap(): Generating PCM audio map...";
    const int32_t count = videoParameters.numberOfSequentialFields;
    // A negative count gives empty maps. Otherwise one extra entry, left at 0, follows the fields,
    // so the lookups also accept the number count + 1.
    const size_t entries = count < 0 ? 0 : static_cast<size_t>(count) + 1;
    pcmAudioFieldStartSampleMap_.assign(entries, 0);
    pcmAudioFieldLengthMap_.assign(entries, 0);
    // The running start saturates instead of overflowing on absurd sample counts.
    int64_t start = 0;
    // Runs to the declared count, so a number past the stored records logs an error and takes its
    // length from the default record.
    for (int32_t n = 1; n <= count; ++n) {
        const int32_t length = getField(n).audioSamples;
        pcmAudioFieldLengthMap_[n - 1] = length;
        // Stored before this field's length is added: lengths of 800, 801 and 800 give starts of
        // 0, 800 and 1601. The clamp below keeps this narrowing lossless.
        pcmAudioFieldStartSampleMap_[n - 1] = static_cast<int32_t>(start);
        start = std::clamp<int64_t>(start + length, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    }
}

// Gives -1 for numbers outside the map, which includes every number while the map is empty.
int32_t LdDecodeMetaData::getFieldPcmAudioStart(int32_t fieldNumber) const {
    if (fieldNumber < 1 || static_cast<size_t>(fieldNumber) > pcmAudioFieldStartSampleMap_.size())
        return -1;
    return pcmAudioFieldStartSampleMap_[fieldNumber - 1];
}

int32_t LdDecodeMetaData::getFieldPcmAudioLength(int32_t fieldNumber) const {
    if (fieldNumber < 1 || static_cast<size_t>(fieldNumber) > pcmAudioFieldLengthMap_.size())
        return -1;
    return pcmAudioFieldLengthMap_[fieldNumber - 1];
}

int32_t LdDecodeMetaData::convertClvTimecodeToFrameNumber(const ClvTimecode& clvTimecode) const {
    // The system is fetched first, so invalid video parameters throw even when the time code is
    // unknown.
    const ClvRates rates = clvRates(getVideoParameters().system);
    if (clvTimecode.hours == -1 || clvTimecode.minutes == -1 || clvTimecode.seconds == -1 ||
        clvTimecode.pictureNumber == -1)
        return -1;
    // Widened before multiplying so that large hour values cannot overflow. In PAL, 1 h 2 min 3 s
    // picture 4 is 90000 + 3000 + 75 + 4 = 93079.
    const int64_t frame = int64_t{clvTimecode.hours} * rates.perHour +
                          int64_t{clvTimecode.minutes} * rates.perMinute +
                          int64_t{clvTimecode.seconds} * rates.perSecond + clvTimecode.pictureNumber;
    // A time code beyond the 32-bit frame range is as unusable as a missing one.
    if (frame < std::numeric_limits<int32_t>::min() || frame > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(frame);
}

// Peels off the largest unit first and passes the remainder down. PAL frame 93079 gives 1 h with
// 3079 left, 2 min with 79 left, then 3 s and picture 4. Division truncates toward zero, so -1
// yields picture -1 with zeros elsewhere, which converts back to -1.
ClvTimecode LdDecodeMetaData::convertFrameNumberToClvTimecode(int32_t frameNumber) const {
    const ClvRates rates = clvRates(getVideoParameters().system);
    ClvTimecode result;
    result.hours = frameNumber / rates.perHour;
    int32_t rest = frameNumber % rates.perHour;
    result.minutes = rest / rates.perMinute;
    rest %= rates.perMinute;
    result.seconds = rest / rates.perSecond;
    result.pictureNumber = rest % rates.perSecond;
    return result;
}

}  // namespace tsr::metadata
