#pragma once
#include "VapourSynth4.h"
#include "analog4fsc.h"

// Reads the arguments of decode_4fsc_video; absent ones keep their defaults.
Kivrel4fscOptions readKivrel4fscOptions(const VSMap* in, const VSAPI* api);
