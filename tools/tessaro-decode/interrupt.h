#pragma once
#include <atomic>
#include <cstdint>

namespace tsr::cli {

// Write errors come back as statuses instead of signals: a closed pipe (SIGPIPE) or a file size
// limit (SIGXFSZ) must not kill the tool halfway through a frame.
void ignoreWriteSignals();

// From now on SIGINT and SIGTERM store 1 in `cancel`, so the decode stops after the frames in
// flight, which are still written whole.
void cancelOnInterrupt(std::atomic<uint8_t>& cancel);
bool interrupted();

}  // namespace tsr::cli
