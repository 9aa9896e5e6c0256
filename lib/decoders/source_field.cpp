#include "decoders/source_field.h"

#include <algorithm>
#include <stdexcept>

#include "base/log.h"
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

    const metadata::VideoParameters& params = metadata.getVideoParameters();
    const uint16_t black = static_cast<uint16_t>(std::clamp(params.black16bIre, 0, 65535));
    const bool palFamily = params.system == VideoSystem::PAL || params.system == VideoSystem::PAL_M;
    const bool shiftSecond = palFamily && params.isSubcarrierLocked;
    const size_t fieldLength = static_cast<size_t>(std::max(source.getFieldLength(), 0));
    const int32_t frameCount = metadata.getNumberOfFrames();
    const int32_t metadataFields = metadata.getNumberOfFields();
    const int32_t sourceFields = source.getNumberOfAvailableFields();
    bool warnedMetadata = false;
    bool warnedSource = false;

    for (int64_t k = 0; k < pairs; ++k) {
        const int64_t frame = int64_t{firstFrameNumber} - lookBehindFrames + k;
        const bool outside = frame < 1 || frame > frameCount;
        FrameFieldNumbers numbers = frameFieldNumbers(metadata, outside ? 1 : static_cast<int32_t>(frame));
        bool blank = outside;
        if (!outside) {
            const bool metadataValid = fieldsWithin(numbers, metadataFields);
            const bool sourceShort = sourceLacksFields(numbers, sourceFields);
            if (!metadataValid && !warnedMetadata) {
                log::warn() << "SourceField::loadFields(): Metadata field range invalid for frame" << frame
                            << "(first=" << numbers.first << "second=" << numbers.second
                            << "metadata fields=" << metadataFields << "). Using blank fallback frames.";
                warnedMetadata = true;
            }
            if (sourceShort && !warnedSource) {
                log::warn() << "SourceField::loadFields(): Source file has fewer fields than metadata for "
                               "frame"
                            << frame << "(first=" << numbers.first << "second=" << numbers.second
                            << "source fields=" << sourceFields
                            << "). Source file appears damaged or truncated; using blank fallback frames.";
                warnedSource = true;
            }
            if (!metadataValid || sourceShort) {
                numbers = frameFieldNumbers(metadata, 1);
                blank = true;
            }
        }

        SourceField& first = fields[static_cast<size_t>(2 * k)];
        SourceField& second = fields[static_cast<size_t>(2 * k + 1)];
        if (fieldsWithin(numbers, metadataFields)) {
            first.field = metadata.getField(numbers.first);
            second.field = metadata.getField(numbers.second);
        } else {
            first.field = metadata::Field{};
            first.field.isFirstField = true;
            second.field = metadata::Field{};
            blank = true;
        }
        if (blank) {
            first.data.assign(fieldLength, black);
            second.data.assign(fieldLength, black);
            continue;
        }
        source.readVideoField(numbers.first, first.data);
        source.readVideoField(numbers.second, second.data);
        if (shiftSecond) shiftSecondField(second.data, black);
    }
}

}  // namespace tsr::decoders
