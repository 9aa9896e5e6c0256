#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/decoder.h"
#include "nn/inference_engine.h"

namespace tsr::decoders {

// The NTSC subcarrier's I and Q phases at 4fsc, by sample index mod 4.
inline constexpr std::array<int, 4> kNtscCarrierI{0, 1, 0, -1};
inline constexpr std::array<int, 4> kNtscCarrierQ{-1, 0, 1, 0};

}  // namespace tsr::decoders

// NTSC decoders whose luma/chroma separation is an ONNX model run through the inference engine.
namespace tsr::decoders::mervik {

// Model tensors carry samples as fractions of the 16-bit range.
inline constexpr double kFullScale = 65535.0;

// The rotation that brings a row's measured burst to its nominal phase; identity when invalid.
struct BurstDeviation {
    double c = 1.0;
    double s = 0.0;
    bool valid = false;
};

// From the burst samples of one row (16-bit units) and the row's line sign.
BurstDeviation detectBurstDeviation(const uint16_t* row, const metadata::VideoParameters& params, int sigma);

// The chroma sign of row `row` of a field of phase 1..4 (+1 first for 1 and 4, -1 for 2 and 3,
// alternating down the field); `outsideFirst` is the first row's sign for any other phase.
int lineSign(int32_t fieldPhase, int32_t row, int outsideFirst);

class MervikDecoderBase : public Decoder {
public:
    struct Settings {
        bool phaseCompensation = false;
        double chromaPhase = 0.0;  // degrees
        double chromaGain = 1.0;
    };

    explicit MervikDecoderBase(const Settings& settings);

    // NTSC only; anything else fails with a message through the failure log.
    bool configure(const metadata::VideoParameters& videoParameters) override;
    void setNnModel(std::shared_ptr<nn::InferenceEngine> engine) { engine_ = std::move(engine); }
    const Settings& settings() const { return settings_; }

protected:
    // The bound engine; throws "<name>: no NN model bound" without one.
    nn::InferenceEngine& engine(const char* name) const;
    // U and V of an I/Q pair, after the row's burst correction when valid.
    void rotate(double i, double q, const BurstDeviation& deviation, double& u, double& v) const;
    // The deviation of field row `row` when phase compensation is on, else none.
    BurstDeviation deviationOf(const SourceField& field, int32_t row, int sigma) const;

    metadata::VideoParameters params_;
    std::shared_ptr<nn::InferenceEngine> engine_;
    Settings settings_;

private:
    double sinTheta_;
    double cosTheta_;
};

}  // namespace tsr::decoders::mervik
