#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "output/output_writer.h"

// The pixel formats of the interface by name, each with the writer format that produces it
// (float formats are converted from the matching 16-bit layout).
namespace tsr::output {

struct PixelFormatEntry {
    std::string_view name;
    int32_t code;
    PixelFormat writerFormat;
};

std::span<const PixelFormatEntry> pixelFormatTable();
const PixelFormatEntry* findPixelFormat(int32_t code);
// The lower-case name or the same name entirely in upper case.
const PixelFormatEntry* findPixelFormat(std::string_view name);

}  // namespace tsr::output
