#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tessaro/tessaro.h"

// The files a fuzz input is written into: one scratch folder per process, with the captures the
// sidecar targets pair their input with, made once by the generator.
namespace tsr::fuzz {

const std::filesystem::path& workspace();
void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

// A 2-frame PAL capture BASE.tbc without a sidecar, written on first use; returns BASE.tbc.
const std::string& palTbc();
// The same capture with its JSON sidecar, for decoder options that read files.
const std::string& palTbcWithSidecar();
// A 2-frame PAL raw capture BASE.cvbs (U16, field raster) without a sidecar.
const std::string& palCvbs();

// After a successful open: the geometry, one decoded frame and its dropouts, as a caller would
// use the handle; failures are statuses, which is all a fuzzer asks.
void exercise(tsr_video* video, int32_t kind = TSR_DEC_AUTO, const char* thresholdsFile = nullptr);

}  // namespace tsr::fuzz
