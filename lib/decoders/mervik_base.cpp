/*
 * Shared arithmetic of the NTSC model decoders: measuring a row's burst phase, finding its chroma
 * sign and turning I/Q into U/V. A deviation measured with a row's sign is later handed to rotate,
 * which applies it before the fixed 33-degree turn, the user's phase and the gain.
 */
#include "decoders/mervik_base.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "base/log.h"

namespace tsr::decoders::mervik {

namespace {

constexpr double kCos33 = 0.838670567945424;
constexpr double kSin33 = 0.5446390350150271;
// One subcarrier cycle at four samples per cycle. It sums to zero, so a constant level cancels
// over whole cycles; reading it one index later gives the quadrature reference.
constexpr int kBurstReference[4] = {1, 0, -1, 0};
// Below this amplitude (16-bit units) a burst is too weak to measure its phase.
constexpr double kMinimumBurst = 1015.625;

}  // namespace

BurstDeviation detectBurstDeviation(const uint16_t* row, const metadata::VideoParameters& params, int sigma) {
    // Clamping to the row keeps the reads inside it and the index non-negative for the modulo. An
    // empty window gives the identity.
    const int32_t start = std::max(params.colourBurstStart, 0);
    const int32_t end = std::min(params.colourBurstEnd, params.fieldWidth);
    if (end <= start) return {};
    double a = 0.0, b = 0.0;
    for (int32_t i = start; i < end; ++i) {
        a += row[i] * kBurstReference[i % 4];
        b += row[i] * kBurstReference[(i + 1) % 4];
    }
    // Means, so the threshold does not depend on the window's length. Samples 14000, 10000, 6000,
    // 10000 from an index divisible by 4 give a = 2000 and b = 0.
    a /= end - start;
    b /= end - start;
    const double m = std::hypot(a, b);
    if (m < kMinimumBurst) return {};
    a /= m;
    b /= m;
    // The unit vector (a, b) is turned by 33 degrees and signed. At the nominal phase sigma * (a,
    // b) is (cos 33, -sin 33), which gives c = 1 and s = 0.
    return {sigma * (a * kCos33 - b * kSin33), sigma * (b * kCos33 + a * kSin33), true};
}

int lineSign(int32_t fieldPhase, int32_t row, int outsideFirst) {
    const int first = fieldPhase == 1 || fieldPhase == 4 ? 1 : fieldPhase == 2 || fieldPhase == 3 ? -1 : outsideFirst;
    return row % 2 == 0 ? first : -first;
}

// The demodulated axes sit 33 degrees from U and V, plus the user's phase.
MervikDecoderBase::MervikDecoderBase(const Settings& settings)
    : settings_(settings),
      sinTheta_(std::sin((settings.chromaPhase + 33.0) * std::numbers::pi / 180.0)),
      cosTheta_(std::cos((settings.chromaPhase + 33.0) * std::numbers::pi / 180.0)) {}

bool MervikDecoderBase::configure(const metadata::VideoParameters& videoParameters) {
    if (videoParameters.system != metadata::VideoSystem::NTSC) {
        log::fail() << "mervik decoders are for NTSC video sources only";
        return false;
    }
    params_ = videoParameters;
    return true;
}

nn::InferenceEngine& MervikDecoderBase::engine(const char* name) const {
    if (!engine_) throw std::runtime_error(std::string(name) + ": no NN model bound");
    return *engine_;
}

// i and q are taken by value, so u and v may refer to the very elements they were read from.
void MervikDecoderBase::rotate(double i, double q, const BurstDeviation& deviation, double& u, double& v) const {
    if (deviation.valid) {
        const double corrected = deviation.c * i - deviation.s * q;
        q = deviation.s * i + deviation.c * q;
        i = corrected;
    }
    const double g = settings_.chromaGain;
    u = g * (-i * sinTheta_ + q * cosTheta_);
    v = g * (i * cosTheta_ + q * sinTheta_);
}

BurstDeviation MervikDecoderBase::deviationOf(const SourceField& field, int32_t row, int sigma) const {
    if (!settings_.phaseCompensation) return {};
    return detectBurstDeviation(field.data.data() + static_cast<size_t>(row) * params_.fieldWidth, params_, sigma);
}

}  // namespace tsr::decoders::mervik
