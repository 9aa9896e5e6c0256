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

    // What a reused field vector holds, so that the next window over the same capture reads only
    // the frames it does not hold yet (a 3-D decoder's windows overlap by all but one frame).
    struct HeldFrames {
        const reader::ISource* source = nullptr;
        const metadata::LdDecodeMetaData* metadata = nullptr;
        int64_t firstFrame = 0;
        std::vector<uint8_t> asRead;  // per pair: read from the capture and unchanged since

        // Call before changing the pair that holds fieldIndex (dropout correction).
        void markChanged(int32_t fieldIndex) { asRead.at(static_cast<size_t>(fieldIndex / 2)) = 0; }
    };

    // Fills fields with two records per frame, first field first: lookBehindFrames frames before
    // firstFrameNumber (1-based), numberOfFrames requested frames, lookAheadFrames after them.
    // The requested frames occupy [startIndex, endIndex). Frames outside the capture, or whose
    // metadata or samples are unusable, become black fields; errors of the reader propagate.
    // With held, the pairs fields already holds as read are moved into place instead of read again.
    static void loadFields(reader::ISource& source, const metadata::LdDecodeMetaData& metadata,
                           int32_t firstFrameNumber, int32_t numberOfFrames, int32_t lookBehindFrames,
                           int32_t lookAheadFrames, std::vector<SourceField>& fields, int32_t& startIndex,
                           int32_t& endIndex, HeldFrames* held = nullptr);

    // Reads one frame's two fields exactly as loadFields does. False, with black fields, when the
    // frame lies outside the capture or its metadata or samples are unusable.
    static bool loadFrame(reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frameNumber,
                          SourceField& first, SourceField& second);
};

}  // namespace tsr::decoders
