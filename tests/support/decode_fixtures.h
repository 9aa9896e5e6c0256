#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "metadata/core.h"

namespace tsr::test {

// A small capture: fields of 16 samples × 5 lines (frame of 9 rows), active samples 2 .. 11 and
// frame lines 1 .. 7, black at 1000 and white 56064 above it, so that 16-bit luma is
// 4096 + (Y − black) exactly.
inline metadata::VideoParameters smallVideoParameters(metadata::VideoSystem system = metadata::VideoSystem::NTSC) {
    metadata::VideoParameters p;
    p.system = system;
    p.fieldWidth = 16;
    p.fieldHeight = 5;
    p.activeVideoStart = 2;
    p.activeVideoEnd = 12;
    p.firstActiveFrameLine = 1;
    p.lastActiveFrameLine = 7;
    p.black16bIre = 1000;
    p.white16bIre = 57064;
    p.blanking16bIre = 1000;
    p.isValid = true;
    return p;
}

// FNV-1a over the bytes of a buffer: golden values catch any change of output.
template <typename T>
uint64_t checksum(const std::vector<T>& values) {
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(T); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace tsr::test
