/*
 * Fetches field and fallback frame counts from the library and words the field counts for
 * messages.
 */
#include "damage.h"

#include "handles.h"

namespace tsr::cli {

FieldCounts fieldCounts(const tsr_video* video) {
    FieldCounts counts;
    if (tsr_video_get_field_counts(video, &counts.inFile, &counts.inSidecar) != TSR_OK)
        failWithLibraryError("counting the capture's fields");
    return counts;
}

std::string fieldCountsText(const FieldCounts& counts) {
    return std::to_string(counts.inFile) + " complete in the file, " + std::to_string(counts.inSidecar) +
           " in the sidecar";
}

int64_t fallbackFrames(const tsr_decoder* decoder) {
    int64_t count = 0;
    // A failed call has to leave by exception, since returning the initial 0 would read as no
    // blank frames.
    if (tsr_decoder_get_fallback_frame_count(decoder, &count) != TSR_OK)
        failWithLibraryError("counting the blank fallback frames");
    return count;
}

}  // namespace tsr::cli
