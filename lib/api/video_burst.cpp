#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/guard.h"
#include "capture/video_handle.h"
#include "format/burst_measurements.h"

using tsr::detail::guarded;
using tsr::detail::set_error;

namespace {

// A hue turned by 2 degrees is already visible on bars; a wider spread than 5 degrees is the line
// to line wander that no fixed rotation undoes.
constexpr double kAdvisedMeanDegrees = 2.0;
constexpr double kAdvisedSpreadDegrees = 5.0;

}  // namespace

extern "C" {

tsr_status tsr_video_measure_burst_phase(const tsr_video* video, int64_t first_frame, int64_t frame_count,
                                         tsr_burst_phase* out) {
    const std::string label = "tsr_video_measure_burst_phase";
    if (!video || !video->primary.source || !video->primary.metadata || !out)
        return set_error(TSR_E_INVALID_ARG, label + ": null argument");
    return guarded(label, [&] {
        // A Y/C pair's burst is in its chroma file.
        const tsr_video_source& source = video->chroma ? video->chroma : video->primary;
        const tsr::metadata::LdDecodeMetaData& meta = *source.metadata;
        const tsr::metadata::VideoParameters& params = meta.getVideoParameters();
        if (params.system != tsr::metadata::VideoSystem::NTSC)
            return set_error(TSR_E_UNSUPPORTED, label + ": the burst phase is measured on NTSC captures only");
        const int64_t frames = meta.getNumberOfFrames();
        if (first_frame < 0 || first_frame >= frames || frame_count < 1)
            return set_error(TSR_E_OUT_OF_RANGE, label + ": frames " + std::to_string(first_frame) + " + " +
                                                     std::to_string(frame_count) + " out of range [0, " +
                                                     std::to_string(frames) + ")");
        const int64_t fields = 2 * std::min(frame_count, frames - first_frame);
        tsr::format::BurstPhaseSums sums;
        std::vector<uint16_t> samples;
        for (int64_t f = 0; f < fields; ++f) {
            source.source->readVideoField(static_cast<int32_t>(2 * first_frame + f + 1), samples);
            tsr::format::addNtscBurstPhases(samples, params.fieldHeight, params.fieldWidth, params.colourBurstStart,
                                            params.colourBurstEnd, params.blanking16bIre, params.white16bIre, sums);
        }
        const tsr::format::BurstPhaseError error = tsr::format::burstPhaseError(sums);
        *out = {error.meanDegrees, error.spreadDegrees, sums.lines,
                std::fabs(error.meanDegrees) >= kAdvisedMeanDegrees || error.spreadDegrees >= kAdvisedSpreadDegrees};
        return TSR_OK;
    });
}

}  // extern "C"
