#pragma once
#include <cstdint>
#include <vector>

#include "metadata/core.h"

namespace tsr::reader {
class ISource;
}

namespace tsr::decoders {

// One field of one frame, the unit every decoder consumes: its metadata record and its samples,
// the whole field line after line.
struct SourceField {
    metadata::Field field;
    std::vector<uint16_t> data;

    // Fills fields with two records per frame, first field first: lookBehindFrames frames before
    // firstFrameNumber (1-based), numberOfFrames requested frames, lookAheadFrames after them.
    // The requested frames occupy [startIndex, endIndex). Frames outside the capture, or whose
    // metadata or samples are unusable, become black fields; errors of the reader propagate.
    static void loadFields(reader::ISource& source, const metadata::LdDecodeMetaData& metadata,
                           int32_t firstFrameNumber, int32_t numberOfFrames, int32_t lookBehindFrames,
                           int32_t lookAheadFrames, std::vector<SourceField>& fields, int32_t& startIndex,
                           int32_t& endIndex);

    // Reads one frame's two fields exactly as loadFields does. False, with black fields, when the
    // frame lies outside the capture or its metadata or samples are unusable.
    static bool loadFrame(reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frameNumber,
                          SourceField& first, SourceField& second);
};

}  // namespace tsr::decoders
