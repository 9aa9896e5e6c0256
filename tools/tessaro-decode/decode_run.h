#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "expand440.h"
#include "frame_sink.h"
#include "progress.h"
#include "tessaro/tessaro.h"

namespace tsr::cli {

struct RunResult {
    int64_t written = 0;               // whole frames written, from the first one on
    std::optional<std::string> error;  // why the run stopped early, unless it was cancelled
};

// Decodes `count` frames from `first` on with tsr_decode_frames_async and writes them to the
// sink in frame order, each after `frameHeader`. A failed decode or write, or a 1 stored in
// `cancel`, stops the run; the frames before the failure are still written. With `expand440`,
// 4:4:0 frames are written as full 4:4:4 planes.
RunResult runDecode(tsr_decoder* decoder, FrameSink& sink, const std::string& frameHeader, int64_t first,
                    int64_t count, Progress& progress, std::atomic<uint8_t>& cancel, Expand440* expand440 = nullptr);

}  // namespace tsr::cli
