#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/component_frame.h"

// Row order of 4:4:0 output: which active rows carry Cb and which Cr, interleaved across fields.
namespace tsr::output {

// Active-row indices per output-row parity (index 0 = even output rows, 1 = odd).
using ParityRows = std::array<std::vector<int32_t>, 2>;

struct Rows440 {
    ParityRows cb;
    ParityRows cr;
};

// Sorts active rows firstRow .. firstRow + rowCount − 1 by the component they carry and by the
// parity of (row index + parityOffset); rows that carry no chroma are skipped.
// Throws std::runtime_error when the frame's row map does not reach the last row.
Rows440 gather440Rows(const ComponentFrame& frame, int32_t firstRow, int32_t rowCount,
                      int32_t parityOffset);

// Alternates parity 0, 1, 0, ...; throws std::runtime_error when the two lists differ in length.
std::vector<int32_t> weave440(const ParityRows& rows, std::string_view name);

}  // namespace tsr::output
