#pragma once
#include "VapourSynth4.h"

// Creation callback of decode_4fsc_video.
void VS_CC Create4fscSource(const VSMap* in, VSMap* out, void* userData, VSCore* core, const VSAPI* api);
