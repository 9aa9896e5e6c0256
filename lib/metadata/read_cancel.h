#pragma once
#include <cstdint>

// A caller's flag that stops reading a capture's sidecar and samples at open: an interrupted
// tool must not wait for a huge or hostile sidecar.
namespace tsr::metadata {

// `flag` (null removes it) must stay valid until replaced; another thread stores 1 in it.
void setReadCancelFlag(const uint8_t* flag);
bool readCancelRequested();

}  // namespace tsr::metadata
