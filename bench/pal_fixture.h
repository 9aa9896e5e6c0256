#pragma once
#include "metadata/core.h"

namespace tsr::bench {

// The geometry of a PAL 4fsc capture with the usual active picture of 922 × 576.
inline metadata::VideoParameters palParameters() {
    metadata::VideoParameters p;
    p.system = metadata::VideoSystem::PAL;
    p.fieldWidth = 1135;
    p.fieldHeight = 313;
    p.colourBurstStart = 98;
    p.colourBurstEnd = 138;
    p.activeVideoStart = 185;
    p.activeVideoEnd = 1107;
    p.firstActiveFrameLine = 44;
    p.lastActiveFrameLine = 619;
    p.black16bIre = 16384;
    p.white16bIre = 54016;
    p.isValid = true;
    return p;
}

}  // namespace tsr::bench
