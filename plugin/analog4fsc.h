#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessarosource.h"

// The script arguments of decode_4fsc_video, with their defaults.
struct Kivrel4fscOptions {
    std::string compositeOrLumaPath;
    std::string chromaPath;  // empty for a composite capture
    std::string decoder;     // empty: automatic
    double chromaGain = 1.0;
    double chromaPhase = 0.0;  // degrees
    double chromaNr = 0.0;
    double lumaNr = 0.0;
    bool reverseFields = false;
    std::optional<int32_t> firstActiveSample, lastActiveSample;
    std::optional<int32_t> firstActiveLine, lastActiveLine;
    bool phaseCompensation = true;
    std::string colorFamily;
    std::string colorDifferencePrecision;
    std::string broadcastScalingPrecision;
    bool dropoutCorrect = false;
    bool dropoutOvercorrect = false;
    bool dropoutIntra = false;
    bool annotateDropouts = false;
    std::vector<std::string> compositeExtraSources;
    std::vector<std::string> chromaExtraSources;
    std::string modelPath;
    std::string onnxProvider;
    std::string modelPrecision;
    bool modelChromaBandpass = true;
    double modelInputScale = 1.0;
    // Not a script argument: the core's worker threads, each of which may decode a frame at once.
    int32_t decoderInstances = 0;  // 0: the library's default
};

enum class OutputKind { Gray = 0, Yuv444 = 1, Yuv440 = 2, Rgb = 3 };

// What a decoded frame carries besides its pixels, for its properties.
struct FrameExtra {
    bool hasStats = false;
    int64_t corrected = 0;
    int64_t failed = 0;
    int64_t totalDistance = 0;
    bool hasSpans = false;
    std::vector<int64_t> spans;  // row, first sample, end sample (exclusive), origin
    bool hasSecamIdent = false;
    bool secamFirstRowIsDr = false;
};

// The user's active window: standard samples and signal lines.
struct ActiveWindow {
    int32_t firstSample = 0;
    int32_t lastSample = 0;
    int32_t firstLine = 0;
    int32_t lastLine = 0;
};

// One opened and configured capture that decodes frames into host planes. GetFrame may run on
// several threads at once: the library hands each call its own decoder instance.
class Kivrel4fscSource {
public:
    explicit Kivrel4fscSource(const Kivrel4fscOptions& options);

    // Fills `planeCount` float planes of width() x height() (4:4:0 chroma: height() / 2 rows).
    void GetFrame(int n, uint8_t* const* planes, const ptrdiff_t* strides, int planeCount, FrameExtra& extra);

    OutputKind kind() const { return kind_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int frameCount() const { return frameCount_; }
    // Frame rate, sample aspect ratio and field order.
    const tsr_picture_info& picture() const { return source_.pictureInfo(); }
    bool is525Line() const { return is525Line_; }
    bool classicColorDifferences() const { return classicColorDifferences_; }
    const ActiveWindow& window() const { return window_; }

private:
    void configure(const Kivrel4fscOptions& options);
    void addExtraSources(const Kivrel4fscOptions& options);
    void resolveWindow(const Kivrel4fscOptions& options);
    std::string chooseOutput(const Kivrel4fscOptions& options);
    int32_t chooseDecoderKind(const Kivrel4fscOptions& options) const;
    void setDecoderOptions(const Kivrel4fscOptions& options, int32_t kind, const std::string& outputFormat);
    void decodeAndCopy(int n, uint8_t* const* planes, const ptrdiff_t* strides, int planeCount, FrameExtra& extra);
    void copyPlanes(const tsr_frame* frame, uint8_t* const* planes, const ptrdiff_t* strides, int planeCount) const;

    TessaroSource source_;
    OutputKind kind_ = OutputKind::Yuv444;
    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    bool is525Line_ = false;
    bool isSecam_ = false;
    bool classicColorDifferences_ = false;
    ActiveWindow window_;
    int32_t rowFirst_ = 0, rowLast_ = 0;  // the window's samples in the source's row alignment
    int32_t firstFrameLine_ = 0, lastFrameLine_ = 0;
    bool dropoutCorrect_ = false;
    bool dropoutOvercorrect_ = false;
    bool annotateDropouts_ = false;
};
