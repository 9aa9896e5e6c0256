/*
 * Derives the frame rate, sample aspect and field order for display from the video system, the
 * widescreen flag and the frame line that the first output row stands for.
 */
#include "output/picture_facts.h"

namespace tsr::output {

PictureFacts pictureFacts(const metadata::VideoParameters& params, int32_t topPadding) {
    const bool lines625 = params.system == metadata::VideoSystem::PAL || params.system == metadata::VideoSystem::SECAM;
    PictureFacts facts;
    facts.frameRate = lines625 ? Ratio{25, 1} : Ratio{30000, 1001};
    if (lines625)
        facts.sampleAspect = params.isWidescreen ? Ratio{865, 779} : Ratio{259, 311};
    else
        facts.sampleAspect = params.isWidescreen ? Ratio{25, 22} : Ratio{352, 413};
    // Even frame lines belong to the first field.
    facts.topFieldFirst = (params.firstActiveFrameLine - topPadding) % 2 == 0;
    return facts;
}

}  // namespace tsr::output
