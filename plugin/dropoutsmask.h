#pragma once
#include "VapourSynth4.h"

// Creation callback of create_dropouts_mask: a one-plane clip marking the AnalogDropoutSpans of
// each frame at the format's maximum value.
void VS_CC CreateDropoutsMask(const VSMap* in, VSMap* out, void* userData, VSCore* core, const VSAPI* api);
