/*
 * Runs an NTSC comb behind the Decoder interface and builds its settings from a caller's options.
 * The comb settings are fixed at construction, so look-behind and look-ahead can be read before
 * configure, which checks the video system and passes the stored settings on with the video
 * parameters. decodeFrames adds nothing of its own and relies on what configure handed over.
 */
#include "decoders/ntsc_decoder.h"

#include "base/log.h"

namespace tsr::decoders::comb {

NtscDecoder::NtscDecoder(const Comb::Configuration& combConfiguration) : combConfig_(combConfiguration) {}

bool NtscDecoder::configure(const metadata::VideoParameters& videoParameters) {
    // A rejected source returns before anything is stored, so an earlier configuration stays as it
    // was.
    if (videoParameters.system != metadata::VideoSystem::NTSC) {
        log::fail() << "This decoder is for NTSC video sources only";
        return false;
    }
    config_.videoParameters = videoParameters;
    return comb_.updateConfiguration(videoParameters, combConfig_);
}

void NtscDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                               std::vector<output::ComponentFrame>& componentFrames) {
    comb_.decodeFrames(inputFields, startIndex, endIndex, componentFrames);
}

Comb::Configuration combConfigurationFor(int32_t kind, const registry::OptionMaps& maps) {
    using registry::booleanOr;
    using registry::realOr;
    Comb::Configuration c;
    c.chromaGain = realOr(maps, "chroma_gain", c.chromaGain);
    c.chromaPhase = realOr(maps, "chroma_phase_deg", c.chromaPhase);
    c.colorConversion = registry::colorConversionFor(maps);
    // Every kind but the 1-D and 2-D ones falls through to 3: TSR_DEC_NTSC3D_NOADAPT and
    // TSR_DEC_NNTRANSFORM3D get dimensions 3 with adaptive false, TSR_DEC_NTSC3D gets 3 with
    // adaptive true.
    c.dimensions = kind == TSR_DEC_NTSC1D ? 1 : kind == TSR_DEC_NTSC2D ? 2 : 3;
    c.adaptive = kind == TSR_DEC_NTSC3D;
    c.showMap = booleanOr(maps, "comb_show_map", c.showMap);
    c.phaseCompensation = booleanOr(maps, "phase_compensation", c.phaseCompensation);
    c.cNRLevel = realOr(maps, "chroma_nr_level", c.cNRLevel);
    c.yNRLevel = realOr(maps, "luma_nr_level", c.yNRLevel);
    c.adaptThreshold = realOr(maps, "comb_adapt_threshold", c.adaptThreshold);
    c.chromaWeight = realOr(maps, "comb_chroma_weight", c.chromaWeight);
    c.nnTransform = kind == TSR_DEC_NNTRANSFORM3D;
    if (c.nnTransform) c.nnInputMagnitudeScale = realOr(maps, "nn_input_magnitude_scale", c.nnInputMagnitudeScale);
    return c;
}

std::unique_ptr<Decoder> buildNtscDecoder(int32_t kind, const registry::OptionMaps& maps) {
    return std::make_unique<NtscDecoder>(combConfigurationFor(kind, maps));
}

}  // namespace tsr::decoders::comb
