/*
 * Works out the row order of 4:4:0 chroma: gather440Rows sorts active rows by component and output
 * parity, and weave440 then merges the two parity lists of one component.
 */
#include "output/yuv440_rows.h"

#include <stdexcept>
#include <string>

namespace tsr::output {

Rows440 gather440Rows(const ComponentFrame& frame, int32_t firstRow, int32_t rowCount,
                      int32_t parityOffset) {
    // The sign tests come first because a negative firstRow would turn into a huge size_t in the
    // sum.
    if (firstRow < 0 || rowCount < 0 ||
        frame.chromaRowComponent.size() < static_cast<size_t>(firstRow) + rowCount) {
        throw std::runtime_error("4:4:0 output requires a chroma row component map");
    }
    Rows440 rows;
    for (int32_t i = 0; i < rowCount; ++i) {
        // Row 0 with parityOffset 1 lands in list 1. The stored index i counts from firstRow, not
        // from the top of the frame.
        const int parity = (i + parityOffset) % 2;
        switch (frame.chromaRowComponent[firstRow + i]) {
            case 0: rows.cb[parity].push_back(i); break;
            case 1: rows.cr[parity].push_back(i); break;
            default: break;
        }
    }
    return rows;
}

std::vector<int32_t> weave440(const ParityRows& rows, std::string_view name) {
    if (rows[0].size() != rows[1].size()) {
        throw std::runtime_error("4:4:0 output: " + std::string(name) +
                                 " rows do not weave evenly across the fields");
    }
    // Lists {0, 4} and {1, 5} weave to 0, 1, 4, 5.
    std::vector<int32_t> woven;
    woven.reserve(2 * rows[0].size());
    for (size_t k = 0; k < rows[0].size(); ++k) {
        woven.push_back(rows[0][k]);
        woven.push_back(rows[1][k]);
    }
    return woven;
}

}  // namespace tsr::output
