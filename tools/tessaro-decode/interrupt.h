#pragma once
#include <atomic>
#include <cstdint>

namespace tsr::cli {

// Write errors come back as statuses instead of signals: a closed pipe (SIGPIPE) or a file size
// limit (SIGXFSZ) must not kill the tool halfway through a frame.
void ignoreWriteSignals();

// From now on the first SIGINT or SIGTERM stores 1 in `cancel`, so the decode stops after the
// frames in flight, which are still written whole; a second one ends the tool at once. Call it
// before any other thread starts: the signals are taken by a thread of their own, so no other
// thread's system call is ever interrupted.
void cancelOnInterrupt(std::atomic<uint8_t>& cancel);
bool interrupted();

}  // namespace tsr::cli
