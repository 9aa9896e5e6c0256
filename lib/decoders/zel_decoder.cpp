/*
 * Turns pairs of fields into component frames through the engine. configure() must run first,
 * since it sets the geometry and engine settings that the decodes read. decodeFrames() checks the
 * request, then hands the whole range to the window decode or walks it two fields at a time
 * through decodeFrame(). The result reaches the output frame through a callback that supplies the
 * decoded row for a given frame line.
 */
#include "decoders/zel_decoder.h"

#include <algorithm>

#include "base/log.h"
#include "decoders/zel_input.h"
#include "decoders/zel_output.h"
#include "decoders/zel_processor_share.h"

namespace tsr::decoders::zel {

ZelDecoder::ZelDecoder(const Settings& settings)
    : settings_(settings), engine_(std::make_unique<::zel::ZelEngine>()) {}

bool ZelDecoder::configure(const metadata::VideoParameters& videoParameters) {
    // An unsupported system is turned away before any member is written, so an earlier
    // configuration stays as it was.
    const std::optional<::zel::ColourSystem> system = engineSystem(videoParameters.system);
    if (!system) {
        log::fail() << "The ZEL decoder is for NTSC, PAL, and PAL-M video sources only";
        return false;
    }
    configuration_.videoParameters = videoParameters;
    geometry_ = fieldGeometry(videoParameters, *system);
    // Rebuilt from the defaults, so a value from an earlier call cannot linger where a setting is
    // left out below.
    config_ = ::zel::ZelConfig{};
    config_.chromaPhaseDeg = static_cast<float>(settings_.chromaPhaseDeg);
    if (settings_.cgIterations >= 0) config_.cgIterations = settings_.cgIterations;
    if (settings_.temporal) config_.temporalStrength = static_cast<float>(settings_.temporalStrength);
    engine_->SetFftThreads(1);
    // Kept fields are matched by samples and parity alone, so those prepared under the earlier
    // geometry or settings must go.
    lastWindow_.clear();
    return true;
}

// The radius comes from config_, so ask after configure(); without the temporal kind a frame needs
// no fields but its own two.
int32_t ZelDecoder::getLookBehind() const { return settings_.temporal ? config_.temporalRadius : 0; }

int32_t ZelDecoder::getLookAhead() const { return settings_.temporal ? config_.temporalRadius : 0; }

void ZelDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                              std::vector<output::ComponentFrame>& componentFrames) {
    checkDecodeRequest(configuration_.videoParameters, inputFields, startIndex, endIndex, componentFrames);
    const ProcessorShare share;
    if (settings_.temporal) {
        decodeFrames3d(inputFields, startIndex, endIndex, componentFrames);
        return;
    }
    // Two fields make one frame: with startIndex 4, fields 6 and 7 fill frame 1. A last field
    // without a partner is skipped.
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

    const int32_t rows = r.luma.height();
    const int32_t firstRow = 2 * geometry_.firstActiveFieldLine;
    writeComponentFrame(p, settings_.chromaGain * r.accGain, [&](int32_t k) {
        const int32_t row = k - firstRow;
        if (row < 0 || row >= rows) return DecodedRow{};
        return DecodedRow{r.luma.row(row), r.chroma.row(row), r.luma.width()};
    }, frame);
}

std::unique_ptr<Decoder> buildZelDecoder(int32_t kind, const registry::OptionMaps& maps) {
    if (kind != TSR_DEC_ZEL2D && kind != TSR_DEC_ZEL3D) return nullptr;
    ZelDecoder::Settings settings;
    settings.chromaGain = registry::realOr(maps, "chroma_gain", 1.0);
    settings.chromaPhaseDeg = registry::realOr(maps, "chroma_phase_deg", 0.0);
    settings.cgIterations = registry::integerOr(maps, "zel_cg_iterations", -1);
    settings.temporal = kind == TSR_DEC_ZEL3D;
    // Looked up for the temporal kind alone; otherwise it stays 0 and configure() does not pass it
    // on.
    if (settings.temporal) settings.temporalStrength = registry::realOr(maps, "zel_temporal_strength", 0.0);
    return std::make_unique<ZelDecoder>(settings);
}

}  // namespace tsr::decoders::zel
