#pragma once
#include <cstdint>
#include <string>

#include "tessaro/tessaro.h"

// Captures whose sample file is shorter than their sidecar says: the library decodes the
// missing frames as black fallback frames, which the tool must not pass off as a good decode.
namespace tsr::cli {

struct FieldCounts {
    int64_t inFile = 0;
    int64_t inSidecar = 0;
};

FieldCounts fieldCounts(const tsr_video* video);
// "6 complete in the file, 8 in the sidecar"
std::string fieldCountsText(const FieldCounts& counts);
int64_t fallbackFrames(const tsr_decoder* decoder);

}  // namespace tsr::cli
