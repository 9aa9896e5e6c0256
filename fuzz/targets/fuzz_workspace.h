#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tessaro/tessaro.h"

// The files a fuzz input is written into: one scratch folder per process, with the captures the
// sidecar targets pair their input with, written once.
namespace tsr::fuzz {

const std::filesystem::path& workspace();
void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

// A 2-frame PAL capture pal.tbc without a sidecar, written on first use.
const std::string& palTbc();
// The same capture with its JSON sidecar, for decoder options that read files.
const std::string& palTbcWithSidecar();
// A 2-frame PAL raw capture raw.cvbs (U16, field raster) without a sidecar.
const std::string& palCvbs();

// After a successful open: the geometry, a committed decoder, optionally one decoded frame, and
// the dropouts, as a caller would use the handle; failures are statuses, which is all a fuzzer asks.
void exercise(tsr_video* video, bool decode, int32_t kind = TSR_DEC_AUTO, const char* thresholdsFile = nullptr);

// A frame decode takes seconds under the sanitizers, a sidecar's parsing microseconds: one input
// in kDecodeOneIn (chosen by its content, so a run is reproducible) is also decoded.
inline constexpr uint32_t kDecodeOneIn = 16;
bool decodeThisInput(const uint8_t* data, size_t size);
// For replaying found inputs, where time does not matter.
void decodeEveryInput();

}  // namespace tsr::fuzz
