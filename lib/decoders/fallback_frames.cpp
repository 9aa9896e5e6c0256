/*
 * Decides whether a frame needs fallback fields by looking up its two field numbers and testing
 * them against the metadata's field count, then against the source's.
 */
#include "decoders/fallback_frames.h"

#include "reader/source.h"

namespace tsr::decoders {

FrameFieldNumbers frameFieldNumbers(const metadata::LdDecodeMetaData& metadata, int32_t frame) {
    return {metadata.getFirstFieldNumber(frame), metadata.getSecondFieldNumber(frame)};
}

// Field numbers start at 1, so zero or a negative number fails, and one bad field is enough to
// reject the pair.
bool fieldsWithin(const FrameFieldNumbers& numbers, int32_t count) {
    return numbers.first >= 1 && numbers.second >= 1 && numbers.first <= count && numbers.second <= count;
}

bool sourceLacksFields(const FrameFieldNumbers& numbers, int32_t sourceFields) {
    return sourceFields != -1 && (sourceFields < numbers.first || sourceFields < numbers.second);
}

bool isFallbackFrame(const reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frame) {
    const FrameFieldNumbers numbers = frameFieldNumbers(metadata, frame);
    return !fieldsWithin(numbers, metadata.getNumberOfFields()) ||
           sourceLacksFields(numbers, source.getNumberOfAvailableFields());
}

}  // namespace tsr::decoders
