#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoders/source_field.h"
#include "metadata/core.h"
#include "output/color_conversion.h"
#include "output/component_frame.h"

namespace tsr::decoders::palcolour {

class TransformPal;
struct FieldLines;

// How a line's kernel-weighted sums of products become its outputs.
struct LineWeights {
    double chroma = 0.0;      // the chroma kernel's normalisation, times the demodulator's −2
    double luma = 0.0;        // the luma kernel's normalisation, times the remodulator's 2
    double lumaFar = 0.0;     // the weight of lines ±2 in luma against the line's own
    double neighbours = 0.0;  // 1; 0 in simple PAL, whose chroma ignores the other lines
};

// Values of PalColour::Configuration::chromaFilter.
inline constexpr int32_t PAL_LINE_FILTER = 0;
inline constexpr int32_t TRANSFORM_PAL_2D = 1;
inline constexpr int32_t TRANSFORM_PAL_3D = 2;

// The widest line decoded; samples beyond it are left black.
inline constexpr int32_t MAX_LINE_WIDTH = 1135;

// PAL and PAL-M line decoder: demodulates each line against a fixed reference carrier, filtering
// the products of the line and its ±1..±3 neighbours with 2-D raised-cosine kernels. With a
// Transform PAL filter configured, it demodulates the transform's separated chroma instead and
// takes luma as composite minus that chroma.
class PalColour {
public:
    struct Configuration {
        double chromaGain = 1.0;
        double chromaPhase = 0.0;  // degrees
        color::ColorConversion colorConversion = color::resolveColorConversion(
            color::ColorDifferencePrecision::Modern, color::BroadcastScalingPrecision::Scientific);
        double yNRLevel = 0.0;  // IRE
        // Demodulates each line on its own (no averaging with neighbouring lines).
        bool simplePAL = false;
        int32_t chromaFilter = PAL_LINE_FILTER;
        double transformThreshold = 0.4;
        std::vector<double> transformThresholds;
        // When not empty, replaces transformThresholds with the numbers read from this file at
        // configuration.
        std::string transformThresholdsFile;
        bool showFFTs = false;
        int32_t showPositionX = 200;
        int32_t showPositionY = 200;

        int32_t getThresholdsSize() const;
        int32_t getLookBehind() const;
        int32_t getLookAhead() const;
        int32_t getReuseStride() const;
    };

    struct LineInfo {
        int32_t number = 0;  // field line
        double bs = 0.0;     // burst sine component, normalised
        double bc = 0.0;     // burst cosine component, normalised
        double vs = 1.0;     // V-switch sense, +1 or −1
    };

    PalColour();
    ~PalColour();
    PalColour(const PalColour&) = delete;
    PalColour& operator=(const PalColour&) = delete;

    // False, with the reason through the failure log, when the geometry cannot be decoded or the
    // transform's thresholds cannot be set up.
    bool updateConfiguration(const metadata::VideoParameters& videoParameters, const Configuration& configuration);

    const Configuration& configuration() const { return configuration_; }
    // With a transform, keeps its filtered tile columns together with other's (TransformPal).
    void shareKeptWork(PalColour& other);

    // Fills one component frame per requested frame of [startIndex, endIndex); throws
    // std::runtime_error when the request does not fit the configured geometry.
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames);

    // Measures one line's burst against the reference carrier (lines ±1, ±2 cancel the luma).
    LineInfo detectBurst(int32_t fieldLine, const uint16_t* fieldData) const;

private:
    // A line and its neighbours: lines[3 + d] is field line L + d, d = −3 .. 3.
    template <typename Sample>
    using Neighbourhood = std::array<const Sample*, 7>;

    void buildLookUpTables();
    std::optional<output::PlaneWindow> writtenWindow() const;
    // chroma is the transform's separated chroma of this field, or null without a transform;
    // parity is 0 for a first field, 1 for a second.
    void decodeField(const SourceField& field, const double* chroma, int32_t parity,
                     output::ComponentFrame& frame);
    // Converts the lines that enter the neighbourhood of fieldLine into lineRing_ (all of them at
    // the first line of the range).
    template <typename Sample>
    void admitLines(const Sample* fieldData, int32_t fieldLine, FieldLines range);
    Neighbourhood<float> neighbourhood(int32_t fieldLine, FieldLines range) const;
    void formProducts(const Neighbourhood<float>& lines);
    // Filters the products into one output line. Direct variant (chroma null): luma is the
    // composite minus the remodulated chroma. Transform variant: composite minus chroma.
    void decodeLine(const uint16_t* composite, const double* chroma, const LineInfo& line, double* yRow,
                    double* uRow, double* vRow) const;
    void doYNR(double* row);

    bool configured_ = false;
    Configuration configuration_;
    metadata::VideoParameters videoParameters_;
    std::unique_ptr<TransformPal> transformPal_;

    std::array<double, MAX_LINE_WIDTH> refSine_{};
    std::array<double, MAX_LINE_WIDTH> refCosine_{};
    // The same in the precision of the line filter's products.
    std::array<float, MAX_LINE_WIDTH> carrierSine_{};
    std::array<float, MAX_LINE_WIDTH> carrierCosine_{};
    int32_t filterHalfWidth_ = 0;
    // The raised-cosine weights of the lines L, L ± 2, L ± 1 and L ± 3 at each tap, row 0 halved;
    // the normalisations are in weights_.
    std::vector<std::array<float, 4>> kernel_;
    LineWeights weights_;

    // Per-line working state, sized at configuration so that decoding allocates nothing.
    int32_t productLow_ = 0;   // first sample with products
    int32_t productHigh_ = 0;  // last sample with products
    int32_t outputEnd_ = 0;    // end of the decoded samples
    // Products Ps0..Ps3, Pc0..Pc3, one row of productStride each, over [productLow − H,
    // productHigh + H]; the margins repeat the edge products, which is how the kernel is clamped
    // at the ends of the range.
    std::vector<float> products_;
    // Field line n of the neighbourhood in float, at row n mod 7 of MAX_LINE_WIDTH samples: each line
    // is converted once rather than once per neighbour.
    std::vector<float> lineRing_;
    size_t productStride_ = 0;
    std::vector<double> nrScratch_;
    std::vector<const double*> transformOutputs_;
};

}  // namespace tsr::decoders::palcolour
