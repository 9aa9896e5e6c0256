#pragma once
#include <string>
#include <vector>

#include "VapourSynth4.h"

// True when PATH.db would be read instead of PATH.json although only the JSON sidecar records
// dropouts. An unreadable .db counts as not omitting them.
bool sidecarOmitsDropouts(const std::string& path);

// Warns on the host log about every capture whose dropouts such a sidecar hides.
void warnIfDropoutsHidden(const std::vector<std::string>& paths, VSCore* core, const VSAPI* api);
