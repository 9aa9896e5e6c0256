#pragma once
#include <string>

#include "VapourSynth4.h"

// Forwards the decoding library's log lines to the host's message log. Each live source filter
// attaches its core; lines go to the most recently attached one.
namespace tsrlog {

void attach(VSCore* core, const VSAPI* api);
// Forgets one attachment of the core.
void detach(VSCore* core);
// A warning of the plugin's own, to the most recently attached core.
void warn(const std::string& message);
// The library's minimum level: 0 debug, 1 info, 2 warn, 3 error, 4 off.
void setLevel(int level);

}  // namespace tsrlog
