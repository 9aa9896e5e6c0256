#include "decoders/zel_decoder.h"

#include <algorithm>

#include "base/log.h"
#include "decoders/zel_input.h"

namespace tsr::decoders::zel {

ZelDecoder::ZelDecoder(const Settings& settings)
    : settings_(settings), engine_(std::make_unique<::zel::ZelEngine>()) {}

bool ZelDecoder::configure(const metadata::VideoParameters& videoParameters) {
    const std::optional<::zel::ColourSystem> system = engineSystem(videoParameters.system);
    if (!system) {
        log::fail() << "The ZEL decoder is for NTSC, PAL, and PAL-M video sources only";
        return false;
    }
    configuration_.videoParameters = videoParameters;
    geometry_ = fieldGeometry(videoParameters, *system);
    config_ = ::zel::ZelConfig{};
    config_.chromaPhaseDeg = static_cast<float>(settings_.chromaPhaseDeg);
    if (settings_.cgIterations >= 0) config_.cgIterations = settings_.cgIterations;
    if (settings_.temporal) config_.temporalStrength = static_cast<float>(settings_.temporalStrength);
    engine_->SetFftThreads(1);
    return true;
}

int32_t ZelDecoder::getLookBehind() const { return settings_.temporal ? config_.temporalRadius : 0; }

int32_t ZelDecoder::getLookAhead() const { return settings_.temporal ? config_.temporalRadius : 0; }

void ZelDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                              std::vector<output::ComponentFrame>& componentFrames) {
    checkDecodeRequest(configuration_.videoParameters, inputFields, startIndex, endIndex, componentFrames);
    for (int32_t i = startIndex; i + 1 < endIndex; i += 2)
        decodeFrame(inputFields[i], inputFields[i + 1], componentFrames[(i - startIndex) / 2]);
}

void ZelDecoder::decodeFrame(const SourceField& first, const SourceField& second, output::ComponentFrame& frame) {
    const metadata::VideoParameters& p = configuration_.videoParameters;
    const ::zel::FieldInput a{fieldToIre(first.data, p), true};
    const ::zel::FieldInput b{fieldToIre(second.data, p), false};
    config_.traceEnergy = log::isEnabled(TSR_LOG_DEBUG);
    const ::zel::FrameYc r = engine_->DecodeFrame(a, b, geometry_, config_);
    if (!r.energies.empty()) {
        log::Stream line = log::debug();
        line << "zel2d: refinement energy";
        for (double e : r.energies) line << e;
    }

    frame.init(p, false);
    const float scale = ireScale(p);
    const auto blanking = static_cast<float>(p.blanking16bIre);
    const double g = settings_.chromaGain * r.accGain;
    const int32_t rows = r.luma.height();
    const int32_t columns = std::min(r.luma.width(), p.activeVideoEnd - p.activeVideoStart);
    // The carrier locks to the burst so that C = V - jU: the composite's chroma is U sin + V cos
    // of the carrier phase.
#pragma omp parallel for schedule(static)
    for (int32_t k = p.firstActiveFrameLine; k <= p.lastActiveFrameLine; ++k) {
        const int32_t row = k - 2 * geometry_.firstActiveFieldLine;
        if (row < 0 || row >= rows) continue;
        double* y = frame.yRow(k) + p.activeVideoStart;
        double* u = frame.uRow(k) + p.activeVideoStart;
        double* v = frame.vRow(k) + p.activeVideoStart;
        const float* luma = r.luma.row(row);
        const ::zel::Complex* chroma = r.chroma.row(row);
        for (int32_t column = 0; column < columns; ++column) {
            y[column] = luma[column] * scale + blanking;
            u[column] = -g * scale * chroma[column].imag();
            v[column] = g * scale * chroma[column].real();
        }
    }
}

std::unique_ptr<Decoder> buildZelDecoder(int32_t kind, const registry::OptionMaps& maps) {
    // The temporal kind needs the multi-field window decode, which this build does not have.
    if (kind != TSR_DEC_ZEL2D) return nullptr;
    ZelDecoder::Settings settings;
    settings.chromaGain = registry::realOr(maps, "chroma_gain", 1.0);
    settings.chromaPhaseDeg = registry::realOr(maps, "chroma_phase_deg", 0.0);
    settings.cgIterations = registry::integerOr(maps, "zel_cg_iterations", -1);
    return std::make_unique<ZelDecoder>(settings);
}

}  // namespace tsr::decoders::zel
