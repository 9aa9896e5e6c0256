#pragma once
#include <cstdint>
#include <optional>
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

// Rows [firstRow, lastRow] and samples [firstSample, endSample) of a frame.
struct PlaneWindow {
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t firstSample = 0;
    int32_t endSample = 0;

    bool operator==(const PlaneWindow&) const = default;
};

// The active picture: the rows and samples the output conversion reads.
inline PlaneWindow activeWindow(const metadata::VideoParameters& p) {
    return {p.firstActiveFrameLine, p.lastActiveFrameLine, p.activeVideoStart, p.activeVideoEnd};
}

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
    // The windows outside which the luma and the chroma planes are zero, as the last init left
    // them and its writer, which writes only inside, kept them; none after an init without a
    // window, whose writer may write anywhere. An init with the same window need not zero again.
    std::optional<PlaneWindow> lumaZeroOutside;
    std::optional<PlaneWindow> chromaZeroOutside;

    ComponentFrame() = default;
    ComponentFrame(ComponentFrame&&) noexcept = default;
    ComponentFrame& operator=(ComponentFrame&&) noexcept = default;
    // Frames are large; copies must be deliberate.
    ComponentFrame(const ComponentFrame&) = delete;
    ComponentFrame& operator=(const ComponentFrame&) = delete;

    // Sizes the planes and zeroes them. A decoder that overwrites every sample of a window of
    // the luma plane, or of both chroma planes, and writes nothing outside it, passes that window,
    // and only the rest of the plane is zeroed, unless it still is from the init before: the
    // window keeps whatever the plane held (poison, when setUnwrittenPoison is on).
    void init(const metadata::VideoParameters& videoParameters, bool lumaOnly,
              std::optional<PlaneWindow> lumaWritten = std::nullopt,
              std::optional<PlaneWindow> chromaWritten = std::nullopt);

    bool hasChroma() const { return !u.empty(); }
    double* yRow(int32_t row) { return y.data() + static_cast<size_t>(row) * width; }
    double* uRow(int32_t row) { return u.data() + static_cast<size_t>(row) * width; }
    double* vRow(int32_t row) { return v.data() + static_cast<size_t>(row) * width; }
    const double* yRow(int32_t row) const { return y.data() + static_cast<size_t>(row) * width; }
    const double* uRow(int32_t row) const { return u.data() + static_cast<size_t>(row) * width; }
    const double* vRow(int32_t row) const { return v.data() + static_cast<size_t>(row) * width; }
};

// Zeroes a width × height plane outside the window (clipped to the plane). The window keeps what
// it held, for a writer that overwrites all of it, or gets NaN when setUnwrittenPoison is on.
void clearOutside(std::vector<double>& plane, int32_t width, int32_t height, const PlaneWindow& window);

// Test aid: clearOutside fills the window a writer says it writes with NaN, so that a sample it
// fails to write shows in the output.
void setUnwrittenPoison(bool on);

}  // namespace tsr::output
