#pragma once
#include <cstdint>
#include <vector>

#include "metadata/core.h"

namespace tsr::output {

// A chroma click repaired by a line-sequential decode, in frame coordinates (end exclusive).
struct ClickSpan {
    int32_t row = 0;
    int32_t start = 0;
    int32_t end = 0;
};

// How the Db/Dr line order of a line-sequential frame was identified.
struct ChromaIdentification {
    int32_t method = 0;
    double meanConfidence = 0.0;
    double firstFieldConfidence = 0.0;
    double secondFieldConfidence = 0.0;
};

// Thresholds the click repair of the last decode used; valid is false when none ran.
struct ClickThresholds {
    bool valid = false;
    double envelopeDipDb = 0.0;
    double frequencyOvershoot = 0.0;
};

// One decoded frame: luma and colour-difference planes in the capture's sample units.
// Frame row r holds line r/2 of the first field when r is even, of the second field when odd.
struct ComponentFrame {
    // Line-sequential chroma only: per frame row 0 = Db (U), 1 = Dr (V), -1 = nothing decoded.
    std::vector<int8_t> chromaRowComponent;
    bool lineSequential = false;
    ChromaIdentification chromaIdent;
    std::vector<ClickSpan> clickSpans;
    ClickThresholds clickThresholds;
    int32_t width = 0;
    int32_t height = 0;
    // Row-major, width × height each; u and v are empty for a luma-only frame.
    std::vector<double> y;
    std::vector<double> u;
    std::vector<double> v;

    ComponentFrame() = default;
    ComponentFrame(ComponentFrame&&) noexcept = default;
    ComponentFrame& operator=(ComponentFrame&&) noexcept = default;
    // Frames are large; copies must be deliberate.
    ComponentFrame(const ComponentFrame&) = delete;
    ComponentFrame& operator=(const ComponentFrame&) = delete;

    void init(const metadata::VideoParameters& videoParameters, bool lumaOnly);

    bool hasChroma() const { return !u.empty(); }
    double* yRow(int32_t row) { return y.data() + static_cast<size_t>(row) * width; }
    double* uRow(int32_t row) { return u.data() + static_cast<size_t>(row) * width; }
    double* vRow(int32_t row) { return v.data() + static_cast<size_t>(row) * width; }
    const double* yRow(int32_t row) const { return y.data() + static_cast<size_t>(row) * width; }
    const double* uRow(int32_t row) const { return u.data() + static_cast<size_t>(row) * width; }
    const double* vRow(int32_t row) const { return v.data() + static_cast<size_t>(row) * width; }
};

}  // namespace tsr::output
