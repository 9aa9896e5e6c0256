#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "metadata/core.h"
#include "output/color_conversion.h"
#include "output/component_frame.h"

namespace tsr::output {

enum class PixelFormat : int32_t { RGB48 = 0, YUV444P16 = 1, GRAY16 = 2, YUV440P16 = 3 };

enum class OutputClamp : int32_t { None = 0, LegalRgbSdr = 1, LegalRgbHdr = 2, LegalYcbcrBt601 = 3 };

std::string pixelFormatName(PixelFormat format);

// Leaves the samples of a growing vector unset: float planes are written in full by the
// conversions, so clearing them first would only cost a pass over memory.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using FloatPlane = std::vector<float, UninitialisedAllocator<float>>;

// The 16-bit planes of a frame, one after another (RGB48: one interleaved plane).
using SamplePlanes16 = std::vector<uint16_t, UninitialisedAllocator<uint16_t>>;

// Three float planes: Y, Cb, Cr (or R, G, B); the second and third are empty for grey output.
using FloatPlanes = std::array<FloatPlane, 3>;

// Where a conversion writes one plane: rows `stride` elements apart (each of the three
// interleaved RGB48 channels counts).
template <typename T>
struct PlaneTarget {
    T* data = nullptr;
    size_t stride = 0;
};

using U16Targets = std::array<PlaneTarget<uint16_t>, 3>;
using FloatTargets = std::array<PlaneTarget<float>, 3>;

// Crops a component frame to the active picture, pads it to a multiple, and converts it to the
// requested pixel format.
class OutputWriter {
public:
    struct Configuration {
        int32_t paddingAmount = 1;
        PixelFormat pixelFormat = PixelFormat::YUV444P16;
        OutputClamp outputClamp = OutputClamp::None;
        bool outputY4m = false;
        color::ColorDifferencePrecision colorDifferencePrecision = color::ColorDifferencePrecision::Modern;
        color::BroadcastScalingPrecision broadcastScalingPrecision =
            color::BroadcastScalingPrecision::Scientific;
    };

    // Where the chroma rows of a 4:4:0 conversion went; first rows count top padding, 0 if none.
    struct Layout440 {
        int32_t cbRows = 0;
        int32_t crRows = 0;
        int32_t firstCbRow = 0;
        int32_t firstCrRow = 0;
    };

    void updateConfiguration(const metadata::VideoParameters& videoParameters,
                             const Configuration& configuration);

    std::string getPixelName() const;
    void printOutputInfo() const;
    std::string getStreamHeader() const;
    std::string getFrameHeader() const;

    // The conversions throw std::runtime_error when the frame does not fit the configuration.
    // A luma-only frame (no chroma planes) converts as neutral chroma, except to 4:4:0.
    // For std::vector's own allocator and for SamplePlanes16's.
    template <typename Allocator>
    void convert(const ComponentFrame& frame, std::vector<uint16_t, Allocator>& out) const;
    template <typename Allocator>
    Layout440 convert440(const ComponentFrame& frame, std::vector<uint16_t, Allocator>& out) const;
    void convertToFloat(const ComponentFrame& frame, FloatPlanes& planes, bool withChroma) const;
    void convertToFloatRGB(const ComponentFrame& frame, FloatPlanes& planes) const;

    // The same conversions into planes the caller sized at outputWidth × outputHeight: the one
    // plane of GRAY16 and RGB48 (interleaved), or three. 4:4:0 is not offered: its chroma row
    // count changes from frame to frame.
    void convertInto(const ComponentFrame& frame, const U16Targets& planes) const;
    void convertToFloatInto(const ComponentFrame& frame, const FloatTargets& planes, bool withChroma) const;
    void convertToFloatRGBInto(const ComponentFrame& frame, const FloatTargets& planes) const;
    Layout440 convertToFloat440(const ComponentFrame& frame, FloatPlanes& planes) const;

    // Fills an already sized 16-bit buffer of the configured format with black.
    void fillBlack(std::vector<uint16_t>& out) const;

    const Configuration& configuration() const { return config_; }
    const metadata::VideoParameters& videoParameters() const { return params_; }
    const color::ColorConversion& colorConversion() const { return conversion_; }
    int32_t activeWidth() const { return activeWidth_; }
    int32_t activeHeight() const { return activeHeight_; }
    int32_t outputWidth() const { return outputWidth_; }
    int32_t outputHeight() const { return outputHeight_; }
    int32_t leftPadding() const { return leftPadding_; }
    int32_t rightPadding() const { return rightPadding_; }
    int32_t topPadding() const { return topPadding_; }
    int32_t bottomPadding() const { return bottomPadding_; }

private:
    size_t planeSize() const;
    // needChroma: the conversion reads chroma planes (4:4:0), so a luma-only frame will not do.
    void checkFrame(const ComponentFrame& frame, bool needChroma) const;
    // Row `row` of U or V over the active samples; zeros for a luma-only frame.
    const double* chromaRow(const ComponentFrame& frame, const std::vector<double>& plane, int32_t row) const;

    Configuration config_;
    metadata::VideoParameters params_;
    color::ColorConversion conversion_{};
    int32_t leftPadding_ = 0;
    int32_t rightPadding_ = 0;
    int32_t topPadding_ = 0;
    int32_t bottomPadding_ = 0;
    int32_t activeWidth_ = 0;
    int32_t activeHeight_ = 0;
    int32_t outputWidth_ = 0;
    int32_t outputHeight_ = 0;
    std::vector<double> zeroRow_;  // activeWidth zeros: the chroma of a luma-only frame
};

}  // namespace tsr::output
