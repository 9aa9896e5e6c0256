#pragma once
#include <string>

#include "capture/video_handle.h"
#include "tessaro/tessaro.h"

// Opening the sources of a video handle. `label` starts every error message (the entry
// point's name); on failure nothing is handed out and the reason is the thread's last error.
namespace tsr::capture {

// A TBC capture with its JSON or SQLite sidecar, or a raw composite capture.
tsr_status openCompositeSource(const std::string& label, const std::string& path, const char* sidecar,
                               const tsr_video_params* params, tsr_video_source& out);

// The luma and chroma files of a Y/C capture, checked to match in geometry and length.
tsr_status openYcPair(const std::string& label, const std::string& luma, const std::string& chroma,
                      const char* sidecar, const tsr_video_params* params, tsr_video_source& outLuma,
                      tsr_video_source& outChroma);

// Warns when the back-porch chroma of a 625-line capture contradicts its PAL or SECAM
// declaration; never fails.
void warn625ChromaSignatureMismatch(tsr::reader::ISource& source, const std::string& label);

}  // namespace tsr::capture
