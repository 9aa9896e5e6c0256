#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The inputs the fuzzers mutate, each handed to the library through its flat interface as the
// file it stands for. The same functions replay the committed regression corpus in the ordinary
// test suite, so anything a fuzzer once found stays tested with every compiler.
namespace tsr::fuzz {

void jsonSidecar(const uint8_t* data, size_t size);      // a TBC capture's .tbc.json
void sqliteSidecar(const uint8_t* data, size_t size);    // a TBC capture's .tbc.db
void metaSidecar(const uint8_t* data, size_t size);      // a raw capture's .meta
void cvbsSamples(const uint8_t* data, size_t size);      // a raw capture's samples (see the .cpp)
void thresholdsFile(const uint8_t* data, size_t size);   // a Transform PAL thresholds file

using Target = void (*)(const uint8_t*, size_t);
// By the name of its corpus folder ("json_sidecar" ...); null for an unknown name.
Target findTarget(std::string_view name);

}  // namespace tsr::fuzz
