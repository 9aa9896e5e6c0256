/*
 * Matches frames of several captures by the frame numbers in their VBI data. The constructor scans
 * each non-null source once and stores whether it has numbers, which kind it uses and their lowest
 * and highest values. The conversions then work from this stored state: a VBI number and a 1-based
 * sequential frame differ by a plain offset taken from the lowest number. Source 0 is the primary
 * against which the others are aligned. The metadata is borrowed through raw pointers, so it must
 * outlive the object.
 */
#include "dropout/multi_source_alignment.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "dropout/vbi_decoder.h"

namespace tsr::dropout {
namespace {

// Count and range of one kind of VBI frame number.
struct FrameNumberRange {
    int32_t count = 0;
    // The limits start inverted, so a first number of 5000 sets both.
    int32_t minimum = 1000000;
    int32_t maximum = 0;

    void add(int32_t number) {
        ++count;
        minimum = std::min(minimum, number);
        maximum = std::max(maximum, number);
    }
};

VbiDecoder::Result decodeFrameVbi(const metadata::LdDecodeMetaData& metadata, int32_t frame) {
    const auto& first = metadata.getFieldVbi(metadata.getFirstFieldNumber(frame)).vbiData;
    const auto& second = metadata.getFieldVbi(metadata.getSecondFieldNumber(frame)).vbiData;
    return VbiDecoder::decodeFrame(first[0], first[1], first[2], second[0], second[1], second[2]);
}

}  // namespace

MultiSourceAlignment::MultiSourceAlignment(std::vector<const metadata::LdDecodeMetaData*> sources)
    : sources_(std::move(sources)),
      sourceHasVbi_(sources_.size(), false),
      sourceIsCav_(sources_.size(), false),
      sourceMinimumVbiFrame_(sources_.size(), 0),
      sourceMaximumVbiFrame_(sources_.size(), 0) {
    setMinAndMaxVbiFrames();
}

void MultiSourceAlignment::setMinAndMaxVbiFrames() {
    for (size_t i = 0; i < sources_.size(); ++i) {
        // A null source keeps its place, so indices still match the caller's list.
        if (!sources_[i]) continue;
        const metadata::LdDecodeMetaData& metadata = *sources_[i];
        FrameNumberRange cav;
        FrameNumberRange clv;
        const int32_t frames = metadata.getNumberOfFrames();
        for (int32_t frame = 1; frame <= frames; ++frame) {
            const VbiDecoder::Result vbi = decodeFrameVbi(metadata, frame);
            if (vbi.picNo > 0) cav.add(vbi.picNo);
            // A timecode counts only when none of its four parts is -1.
            if (vbi.clvHr != -1 && vbi.clvMin != -1 && vbi.clvSec != -1 && vbi.clvPicNo != -1)
                clv.add(metadata.convertClvTimecodeToFrameNumber(
                    {vbi.clvHr, vbi.clvMin, vbi.clvSec, vbi.clvPicNo}));
        }
        log::debug() << "MultiSourceAlignment::setMinAndMaxVbiFrames(): Got" << cav.count
                     << "CAV picture codes and" << clv.count << "CLV timecodes";

        if (cav.count == 0 && clv.count == 0) {
            log::debug() << "MultiSourceAlignment::setMinAndMaxVbiFrames(): Source does not seem to "
                            "contain valid CAV picture numbers or CLV time-codes - aligning positionally";
            continue;
        }
        sourceHasVbi_[i] = true;
        // The more frequent kind wins and a tie goes to CLV. Only that kind's range is used, so
        // stray codes of the other cannot widen it.
        sourceIsCav_[i] = clv.count < cav.count;
        const FrameNumberRange& range = sourceIsCav_[i] ? cav : clv;
        if (sourceIsCav_[i]) {
            log::debug() << "MultiSourceAlignment::setMinAndMaxVbiFrames(): Got" << cav.count
                         << "valid CAV picture numbers - source disc type is CAV";
            log::info().separator("") << "Source #" << i << " has a disc type of CAV (uses VBI frame numbers)";
        } else {
            log::debug() << "MultiSourceAlignment::setMinAndMaxVbiFrames(): Got" << clv.count
                         << "valid CLV picture numbers - source disc type is CLV";
            log::info().separator("") << "Source #" << i << " has a disc type of CLV (uses VBI time codes)";
        }
        sourceMinimumVbiFrame_[i] = range.minimum;
        sourceMaximumVbiFrame_[i] = range.maximum;
        log::info().separator("") << "Source #" << i << " has a VBI frame number range of " << range.minimum
                                  << " to " << range.maximum;
    }
}

bool MultiSourceAlignment::hasVbi(int32_t source) const {
    // An index off the list gives false instead of throwing, which lets sourceFrameForPrimaryFrame
    // index the range vectors unchecked afterwards.
    return source >= 0 && static_cast<size_t>(source) < sources_.size() && sourceHasVbi_[source];
}

int32_t MultiSourceAlignment::convertSequentialFrameNumberToVbi(int32_t frame, int32_t source) const {
    // With a lowest number of 5000, frame 1 is 5000 and frame 10 is 5009; at() throws for a source
    // index off the list.
    return frame + sourceMinimumVbiFrame_.at(source) - 1;
}

int32_t MultiSourceAlignment::convertVbiFrameNumberToSequential(int32_t vbiFrame, int32_t source) const {
    return vbiFrame - sourceMinimumVbiFrame_.at(source) + 1;
}

int32_t MultiSourceAlignment::sourceFrameForPrimaryFrame(int32_t primaryFrame, int32_t source) const {
    // Without numbers on both sides, frames pair by position. Otherwise, with the primary starting
    // at 100 and a source spanning 150 to 400, primary frame 61 is VBI 160 and maps to frame 11,
    // while primary frame 11 is VBI 110 and gives -1.
    if (source == 0 || !hasVbi(0) || !hasVbi(source)) return primaryFrame;
    const int32_t vbiFrame = convertSequentialFrameNumberToVbi(primaryFrame, 0);
    if (vbiFrame < sourceMinimumVbiFrame_[source] || vbiFrame > sourceMaximumVbiFrame_[source]) return -1;
    return convertVbiFrameNumberToSequential(vbiFrame, source);
}

std::vector<int32_t> MultiSourceAlignment::getAvailableSourcesForFrame(int32_t vbiFrame) const {
    std::vector<int32_t> available;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (!sources_[i] || vbiFrame < sourceMinimumVbiFrame_[i] || vbiFrame > sourceMaximumVbiFrame_[i])
            continue;
        const metadata::LdDecodeMetaData& metadata = *sources_[i];
        // Frame numbers need not run without gaps, so the range can reach past the capture.
        const int32_t frame = convertVbiFrameNumberToSequential(vbiFrame, static_cast<int32_t>(i));
        // If 90 frames span numbers 100 to 200, VBI 195 maps to frame 96 and is skipped.
        if (frame < 1 || frame > metadata.getNumberOfFrames()) continue;
        // A frame is left out only when both fields are padding; one real field is enough.
        const bool padded = metadata.getField(metadata.getFirstFieldNumber(frame)).pad &&
                            metadata.getField(metadata.getSecondFieldNumber(frame)).pad;
        if (!padded) available.push_back(static_cast<int32_t>(i));
    }
    return available;
}

}  // namespace tsr::dropout
