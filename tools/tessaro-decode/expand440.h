#pragma once
#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::cli {

// YUV4MPEG2 has no line-sequential chroma, so a 4:4:0 frame (yuv440p16) goes out as C444p16.
// Each row keeps the colour difference it carries; the other one is the mean of the nearest rows
// of the same field that carry it (two rows above and below, one field line away), or, where the
// field has neither, of the rows just above and below (the other field). Rows without chroma
// (padding) are neutral, 32768.
//
//   row r-2  Cb ─┐
//   row r    Cr  ├─ Cb(r) = (Cb(r-2) + Cb(r+2)) / 2
//   row r+2  Cb ─┘
class Expand440 {
public:
    // Points `pieces` at Y as the library holds it and at full Cb and Cr planes built here (valid
    // until the next call). On failure returns false with the library's message.
    bool frameBytes(const tsr_frame* frame, std::vector<iovec>& pieces, std::string& error);

private:
    std::vector<int32_t> component_;  // per output row: 0 Cb, 1 Cr, -1 none
    std::vector<int32_t> planeRow_;   // per output row: its row in the 4:4:0 plane of its component
    std::vector<uint16_t> chroma_;    // full Cb plane, then full Cr plane
};

}  // namespace tsr::cli
