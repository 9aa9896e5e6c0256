#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/video_handle.h"
#include "reader/cvbs_composite_source.h"
#include "tessaro/tessaro.h"

// Raw composite captures behind a video handle: what they are declared to be, their reader,
// and the metadata synthesised for them.
namespace tsr::capture {

struct ResolvedCvbsParams {
    const format::VideoStandardPreset* preset = nullptr;
    format::SampleEncoding encoding = format::SampleEncoding::CVBS_U16_4FSC;
    format::SignalState signalState = format::SignalState::STANDARD_TBC_LOCKED;
    std::optional<int32_t> blackLevel;  // from the sidecar
    std::optional<int64_t> frameCount;  // from the sidecar
    format::FrameLayout layout = format::FrameLayout::AUTO;
    std::optional<bool> subcarrierLocked;
    bool secondFieldFirst = false;
    bool redeclareSecam = false;
};

// `sidecar` is a CVBS sidecar found for the capture, if any; the declarations of the sidecar
// win over those of `params`, except for a SECAM re-declaration.
tsr_status resolveCvbsParams(const std::string& path, const std::optional<std::string>& sidecar,
                             const tsr_video_params* params, ResolvedCvbsParams& out);

tsr_status openCvbsReader(const std::string& label, const std::string& path, const ResolvedCvbsParams& resolved,
                          reader::CvbsCompositeSource::Plane plane,
                          std::optional<format::HorizontalAlignment> alignment,
                          std::unique_ptr<reader::CvbsCompositeSource>& out);

// Colour-field phases 1..4 of the fields of an NTSC capture, from the burst polarity of field
// pairs; -1 where a pair is not measurable and for every field of other systems.
std::vector<int32_t> measureNtscFieldPhases(reader::ISource& source);

// Builds the metadata of a CVBS capture from its reader; fields beyond `phases` get phase -1.
void finishCvbsSource(std::unique_ptr<reader::CvbsCompositeSource> reader, const ResolvedCvbsParams& resolved,
                      const std::vector<int32_t>& phases, tsr_video_source& out);

}  // namespace tsr::capture
