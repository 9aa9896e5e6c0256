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
        fieldLength_ = static_cast<size_t>(std::max(source.getFieldLength(), 0));
        frameCount_ = metadata.getNumberOfFrames();
        metadataFields_ = metadata.getNumberOfFields();
        sourceFields_ = source.getNumberOfAvailableFields();
    }

    // False when the pair was made blank.
    bool load(int64_t frame, SourceField& first, SourceField& second) {
        const bool outside = frame < 1 || frame > frameCount_;
        FrameFieldNumbers numbers = frameFieldNumbers(metadata_, outside ? 1 : static_cast<int32_t>(frame));
        bool blank = outside;
        if (!outside && !usable(frame, numbers)) {
            numbers = frameFieldNumbers(metadata_, 1);
            blank = true;
        }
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
        if (shiftSecond_) shiftSecondField(second.data, black_);
        return true;
    }

private:
    bool usable(int64_t frame, const FrameFieldNumbers& numbers) {
        const bool metadataValid = fieldsWithin(numbers, metadataFields_);
        const bool sourceShort = sourceLacksFields(numbers, sourceFields_);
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

}  // namespace

void SourceField::loadFields(reader::ISource& source, const metadata::LdDecodeMetaData& metadata,
                             int32_t firstFrameNumber, int32_t numberOfFrames, int32_t lookBehindFrames,
                             int32_t lookAheadFrames, std::vector<SourceField>& fields, int32_t& startIndex,
                             int32_t& endIndex) {
    if (numberOfFrames < 0 || lookBehindFrames < 0 || lookAheadFrames < 0) {
        throw std::invalid_argument("SourceField::loadFields(): negative number of frames");
    }
    const int64_t pairs = int64_t{lookBehindFrames} + numberOfFrames + lookAheadFrames;
    startIndex = 2 * lookBehindFrames;
    endIndex = startIndex + 2 * numberOfFrames;
    fields.resize(static_cast<size_t>(2 * pairs));

    PairLoader loader(source, metadata);
    for (int64_t k = 0; k < pairs; ++k) {
        loader.load(int64_t{firstFrameNumber} - lookBehindFrames + k, fields[static_cast<size_t>(2 * k)],
                    fields[static_cast<size_t>(2 * k + 1)]);
    }
}

bool SourceField::loadFrame(reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frameNumber,
                            SourceField& first, SourceField& second) {
    return PairLoader(source, metadata).load(frameNumber, first, second);
}

}  // namespace tsr::decoders
