#pragma once
#include <sys/uio.h>

#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::cli {

// Points `pieces` at the bytes of a decoded frame as they are written out, without copying:
// every plane in the library's order (Y, Cb, Cr or R, G, B), rows packed; rgb48 stays
// interleaved as the library hands it. On failure returns false with the library's message.
bool frameBytes(const tsr_frame* frame, std::vector<iovec>& pieces, std::string& error);

}  // namespace tsr::cli
