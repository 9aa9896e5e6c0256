#pragma once
#include <string>

#include "synth/synth.h"

namespace tsr::synth {

// Writes the SQLite sidecar of a raw composite capture (replacing any file at path): one
// cvbs_file row declaring the standard, sample encoding, signal state, composite or Y/C, frame
// count and black level. On failure returns false with the reason as the thread's last error.
bool writeCvbsSidecar(const Capture& capture, const std::string& path);

}  // namespace tsr::synth
