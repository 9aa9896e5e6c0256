/*
 * Puts PalColour behind the Decoder interface and turns a kind and its options into PalColour
 * settings. The settings are kept from construction, but PalColour creates its transform and
 * tables only in configure, so that must succeed before decodeFrames, which otherwise throws.
 */
#include "decoders/pal_decoder.h"

#include "base/log.h"

namespace tsr::decoders::palcolour {

PalDecoder::PalDecoder(const PalColour::Configuration& configuration) : palConfiguration_(configuration) {}

bool PalDecoder::configure(const metadata::VideoParameters& videoParameters) {
    using metadata::VideoSystem;
    if (videoParameters.system != VideoSystem::PAL && videoParameters.system != VideoSystem::PAL_M) {
        log::fail() << "This decoder is for PAL video sources only";
        return false;
    }
    configuration_.videoParameters = videoParameters;
    return palColour_.updateConfiguration(videoParameters, palConfiguration_);
}

void PalDecoder::shareKeptWork(Decoder& first) {
    // Does nothing for another decoder type, or unless both sides already have a transform. Each
    // configure creates that transform anew, so sharing belongs after both are configured.
    if (auto* other = dynamic_cast<PalDecoder*>(&first)) palColour_.shareKeptWork(other->palColour_);
}

void PalDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                              std::vector<output::ComponentFrame>& componentFrames) {
    palColour_.decodeFrames(inputFields, startIndex, endIndex, componentFrames);
}

std::unique_ptr<Decoder> buildPalDecoder(int32_t kind, const registry::OptionMaps& maps) {
    PalColour::Configuration config;
    config.chromaGain = registry::realOr(maps, "chroma_gain", config.chromaGain);
    config.chromaPhase = registry::realOr(maps, "chroma_phase_deg", config.chromaPhase);
    config.colorConversion = registry::colorConversionFor(maps);
    config.yNRLevel = registry::realOr(maps, "luma_nr_level", config.yNRLevel);
    // Relies on the three PAL kinds being numbered consecutively in the order of the chroma filter
    // values: TSR_DEC_PAL2D gives 0, the next kind 1, the one after it 2.
    config.chromaFilter = kind - TSR_DEC_PAL2D;
    config.transformThreshold = registry::realOr(maps, "transform_threshold", config.transformThreshold);
    // Read at configuration, where a bad file can fail the commit with its reason.
    config.transformThresholdsFile = registry::textOr(maps, "transform_thresholds_file", "");
    return std::make_unique<PalDecoder>(config);
}

}  // namespace tsr::decoders::palcolour
