#pragma once
#include "VapourSynth4.h"

// Creation callback of modernize_chromaticity: analog-era colorimetry to a modern one.
void VS_CC CreateModernizeChromaticity(const VSMap* in, VSMap* out, void* userData, VSCore* core, const VSAPI* api);
