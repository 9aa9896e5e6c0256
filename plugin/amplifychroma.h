#pragma once
#include "VapourSynth4.h"

// Creation callback of amplify_chroma: the colour differences of the analog matrix times a gain.
void VS_CC CreateAmplifyChroma(const VSMap* in, VSMap* out, void* userData, VSCore* core, const VSAPI* api);
