#pragma once
#include <cstdint>

#include "model/video_parameters.h"

namespace tsr::output {

struct Ratio {
    int32_t num = 0;
    int32_t den = 1;
};

// How decoded frames are to be shown: rate, shape of a sample of the 4fsc raster and which
// field the first output row belongs to.
struct PictureFacts {
    Ratio frameRate;
    Ratio sampleAspect;
    bool topFieldFirst = true;
};

// topPadding: the rows the output writer adds above the active rows.
PictureFacts pictureFacts(const metadata::VideoParameters& params, int32_t topPadding);

}  // namespace tsr::output
