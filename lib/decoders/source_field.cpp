/*
 * Fills a window of frames with field pairs, metadata and samples together, and puts black fields
 * where a frame cannot be read, so that the window keeps two entries per frame. loadFields first
 * lets placeHeldPairs rotate pairs kept from the previous window into position, then has one
 * PairLoader fill the remaining pairs in frame order. loadFrame sends a single frame through the
 * same PairLoader path. HeldFrames carries the state between calls: its flags must describe the
 * very vector passed as fields.
 */
#include "decoders/source_field.h"

#include <algorithm>
#include <stdexcept>

#include "base/log.h"
#include "decoders/fallback_frames.h"
#include "reader/source.h"

namespace tsr::decoders {
namespace {

using metadata::VideoSystem;

// PAL and PAL-M subcarrier-locked captures store the second field two samples late.
void shiftSecondField(std::vector<uint16_t>& data, uint16_t black) {
    // The minimum keeps both iterators inside a field shorter than two samples, an empty one
    // included. The length stays the same: samples a b c d become c d black black.
    const size_t shift = std::min<size_t>(2, data.size());
    std::move(data.begin() + shift, data.end(), data.begin());
    std::fill(data.end() - shift, data.end(), black);
}

// Reads frame pairs of one capture; every frame read for a decode, primary or extra, comes
// through here so that all of them share one sample alignment. Each warning is given once.
class PairLoader {
public:
    PairLoader(reader::ISource& source, const metadata::LdDecodeMetaData& metadata)
        : source_(source), metadata_(metadata) {
        const metadata::VideoParameters& params = metadata.getVideoParameters();
        black_ = static_cast<uint16_t>(std::clamp(params.black16bIre, 0, 65535));
        const bool palFamily = params.system == VideoSystem::PAL || params.system == VideoSystem::PAL_M;
        shiftSecond_ = palFamily && params.isSubcarrierLocked;
        // A negative length counts as 0, since the cast to size_t would turn it into a huge size
        // for the blank fields.
        fieldLength_ = static_cast<size_t>(std::max(source.getFieldLength(), 0));
        frameCount_ = metadata.getNumberOfFrames();
        metadataFields_ = metadata.getNumberOfFields();
        sourceFields_ = source.getNumberOfAvailableFields();
    }

    // False when the pair was made blank.
    bool load(int64_t frame, SourceField& first, SourceField& second) {
        // The range test runs on the 64-bit number, so the narrowing below only sees frames that
        // fit. A frame outside the capture borrows the field numbers of frame 1, which gives its
        // black fields a real metadata record.
        const bool outside = frame < 1 || frame > frameCount_;
        FrameFieldNumbers numbers = frameFieldNumbers(metadata_, outside ? 1 : static_cast<int32_t>(frame));
        bool blank = outside;
        // An outside frame skips usable() and so logs nothing: look-behind before frame 1 is no
        // sign of damage.
        if (!outside && !usable(frame, numbers)) {
            numbers = frameFieldNumbers(metadata_, 1);
            blank = true;
        }
        // The numbers of frame 1 can be out of range too, for instance when the metadata holds no
        // fields; the pair then gets default records.
        if (fieldsWithin(numbers, metadataFields_)) {
            first.field = metadata_.getField(numbers.first);
            second.field = metadata_.getField(numbers.second);
        } else {
            first.field = metadata::Field{};
            first.field.isFirstField = true;
            second.field = metadata::Field{};
            blank = true;
        }
        if (blank) {
            first.data.assign(fieldLength_, black_);
            second.data.assign(fieldLength_, black_);
            return false;
        }
        source_.readVideoField(numbers.first, first.data);
        source_.readVideoField(numbers.second, second.data);
        // Pairs kept from an earlier window have been through this already and must not be shifted
        // again.
        if (shiftSecond_) shiftSecondField(second.data, black_);
        return true;
    }

private:
    bool usable(int64_t frame, const FrameFieldNumbers& numbers) {
        const bool metadataValid = fieldsWithin(numbers, metadataFields_);
        const bool sourceShort = sourceLacksFields(numbers, sourceFields_);
        // The flags last as long as the loader: one loadFields call gives each warning at most
        // once, while every loadFrame call starts afresh.
        if (!metadataValid && !warnedMetadata_) {
            log::warn() << "SourceField::loadFields(): Metadata field range invalid for frame" << frame
                        << "(first=" << numbers.first << "second=" << numbers.second
                        << "metadata fields=" << metadataFields_ << "). Using blank fallback frames.";
            warnedMetadata_ = true;
        }
        if (sourceShort && !warnedSource_) {
            log::warn() << "SourceField::loadFields(): Source file has fewer fields than metadata for "
                           "frame"
                        << frame << "(first=" << numbers.first << "second=" << numbers.second
                        << "source fields=" << sourceFields_
                        << "). Source file appears damaged or truncated; using blank fallback frames.";
            warnedSource_ = true;
        }
        return metadataValid && !sourceShort;
    }

    reader::ISource& source_;
    const metadata::LdDecodeMetaData& metadata_;
    uint16_t black_ = 0;
    bool shiftSecond_ = false;
    size_t fieldLength_ = 0;
    int32_t frameCount_ = 0;
    int32_t metadataFields_ = 0;
    int32_t sourceFields_ = -1;
    bool warnedMetadata_ = false;
    bool warnedSource_ = false;
};

// Moves the pairs held still usable to their places in the new window; per pair of the new
// window, whether it is in place.
std::vector<uint8_t> placeHeldPairs(const reader::ISource& source, const metadata::LdDecodeMetaData& metadata,
                                    int64_t firstFrame, int64_t pairs, std::vector<SourceField>& fields,
                                    const SourceField::HeldFrames& held) {
    std::vector<uint8_t> inPlace(static_cast<size_t>(pairs), 0);
    // With 5 pairs held from frame 10 and a new window from 11, shift is 1: the fields rotate left
    // by 2 and pair 4 must be read. From frame 9, shift is -1: they rotate by 8, so old pair 0
    // lands at 1 and pair 0 must be read.
    const int64_t shift = firstFrame - held.firstFrame;
    const bool sameWindowShape = held.source == &source && held.metadata == &metadata &&
                                 fields.size() == static_cast<size_t>(2 * pairs) &&
                                 held.asRead.size() == static_cast<size_t>(pairs);
    // Windows without a common frame have nothing to move. With no pairs at all, this test is
    // always true.
    if (!sameWindowShape || shift <= -pairs || shift >= pairs) return inPlace;
    // Rotating swaps whole fields, so the buffers of the pairs that leave are refilled below.
    const auto by = static_cast<ptrdiff_t>(2 * (shift >= 0 ? shift : pairs + shift));
    std::rotate(fields.begin(), fields.begin() + by, fields.end());
    for (int64_t k = 0; k < pairs; ++k) {
        const int64_t was = k + shift;
        // Pairs that were blank or marked as changed carry 0 here and are read again.
        inPlace[static_cast<size_t>(k)] = was >= 0 && was < pairs && held.asRead[static_cast<size_t>(was)];
    }
    return inPlace;
}

}  // namespace

void SourceField::loadFields(reader::ISource& source, const metadata::LdDecodeMetaData& metadata,
                             int32_t firstFrameNumber, int32_t numberOfFrames, int32_t lookBehindFrames,
                             int32_t lookAheadFrames, std::vector<SourceField>& fields, int32_t& startIndex,
                             int32_t& endIndex, HeldFrames* held) {
    if (numberOfFrames < 0 || lookBehindFrames < 0 || lookAheadFrames < 0) {
        throw std::invalid_argument("SourceField::loadFields(): negative number of frames");
    }
    // Widening first keeps the sum and the difference from overflowing. firstFrame may be zero or
    // negative, which load() treats as outside.
    const int64_t pairs = int64_t{lookBehindFrames} + numberOfFrames + lookAheadFrames;
    const int64_t firstFrame = int64_t{firstFrameNumber} - lookBehindFrames;
    // One frame behind, two requested and one ahead give 8 fields, with the requested ones in [2,
    // 6).
    startIndex = 2 * lookBehindFrames;
    endIndex = startIndex + 2 * numberOfFrames;
    std::vector<uint8_t> asRead = held ? placeHeldPairs(source, metadata, firstFrame, pairs, fields, *held)
                                       : std::vector<uint8_t>(static_cast<size_t>(pairs), 0);
    // If the reader throws midway, fields is a mix of old and new pairs; the null source makes the
    // next call read everything.
    if (held) held->source = nullptr;  // holds nothing until every pair below is loaded
    // Resizing must follow placeHeldPairs, which compares the old size with the new window.
    fields.resize(static_cast<size_t>(2 * pairs));

    PairLoader loader(source, metadata);
    for (int64_t k = 0; k < pairs; ++k) {
        // A reference, so that the result of load() is recorded: a blank pair stays 0 and is tried
        // again in the next window.
        uint8_t& inPlace = asRead[static_cast<size_t>(k)];
        if (!inPlace) {
            inPlace = loader.load(firstFrame + k, fields[static_cast<size_t>(2 * k)],
                                  fields[static_cast<size_t>(2 * k + 1)]);
        }
    }
    if (held) *held = {&source, &metadata, firstFrame, std::move(asRead)};
}

bool SourceField::loadFrame(reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frameNumber,
                            SourceField& first, SourceField& second) {
    return PairLoader(source, metadata).load(frameNumber, first, second);
}

}  // namespace tsr::decoders
