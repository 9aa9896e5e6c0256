#pragma once
#include <cstdint>
#include <vector>

#include "metadata/core.h"

namespace tsr::dropout {

// Matches the frames of several captures of one LaserDisc by the frame numbers in their VBI:
// CAV picture numbers or CLV time codes. Captures without VBI are aligned by position.
class MultiSourceAlignment {
public:
    // Source 0 is the capture being decoded. The metadata must outlive the alignment.
    explicit MultiSourceAlignment(std::vector<const metadata::LdDecodeMetaData*> sources);

    bool hasVbi(int32_t source) const;
    int32_t convertSequentialFrameNumberToVbi(int32_t frame, int32_t source) const;
    int32_t convertVbiFrameNumberToSequential(int32_t vbiFrame, int32_t source) const;
    // The 1-based frame of source holding primaryFrame, or -1 when that capture lacks it.
    int32_t sourceFrameForPrimaryFrame(int32_t primaryFrame, int32_t source) const;
    // The sources that hold this VBI frame as a frame that is not all padding, in source order.
    std::vector<int32_t> getAvailableSourcesForFrame(int32_t vbiFrame) const;

private:
    void setMinAndMaxVbiFrames();

    std::vector<const metadata::LdDecodeMetaData*> sources_;
    std::vector<bool> sourceHasVbi_;
    std::vector<bool> sourceIsCav_;
    std::vector<int32_t> sourceMinimumVbiFrame_;
    std::vector<int32_t> sourceMaximumVbiFrame_;
};

}  // namespace tsr::dropout
