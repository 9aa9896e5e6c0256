#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tsr::test {

// The value a test TBC file holds at sample x (0-based) of line (1-based) of field (1-based).
inline uint16_t tbcSample(int32_t field, int32_t line, int32_t x) {
    return static_cast<uint16_t>(field * 7919 + line * 131 + x);
}

// The samples of lines first..last of one field of a test TBC file, line after line.
inline std::vector<uint16_t> tbcLines(int32_t field, int32_t first, int32_t last, int32_t width) {
    std::vector<uint16_t> samples;
    for (int32_t line = first; line <= last; ++line)
        for (int32_t x = 0; x < width; ++x) samples.push_back(tbcSample(field, line, x));
    return samples;
}

// Writes a headerless TBC file of `fields` whole fields of width x height little-endian samples,
// followed by `extraBytes` bytes of the next field (a partial field at the end).
inline void writeTbc(const std::filesystem::path& path, int32_t width, int32_t height, int32_t fields,
                     int64_t extraBytes = 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int32_t field = 1; field <= fields + 1; ++field) {
        const std::vector<uint16_t> samples = tbcLines(field, 1, height, width);
        const int64_t bytes = field <= fields ? 2 * static_cast<int64_t>(samples.size()) : extraBytes;
        out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    }
}

}  // namespace tsr::test
