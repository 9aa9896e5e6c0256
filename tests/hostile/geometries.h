#pragma once
#include <cstdint>

#include "video_fixtures.h"

namespace tsr::test {

// The NTSC capture the real tools write, at a chosen field size.
inline TbcGeometry ntscGeometry(int32_t width = 910, int32_t height = 263) {
    TbcGeometry g;
    g.system = "NTSC";
    g.fieldWidth = width;
    g.fieldHeight = height;
    g.burstStart = 74;
    g.burstEnd = 110;
    g.activeStart = 134;
    g.activeEnd = 894;
    g.black = 18048;
    g.white = 51200;
    g.sampleRate = 14318181.818181818;
    return g;
}

// The PAL capture of TbcGeometry's defaults, at a chosen field size.
inline TbcGeometry palGeometry(int32_t width, int32_t height) {
    TbcGeometry g;
    g.fieldWidth = width;
    g.fieldHeight = height;
    return g;
}

}  // namespace tsr::test
