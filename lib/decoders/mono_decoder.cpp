/*
 * Weaves the active samples of each pair of fields into one frame's luma plane, then filters that
 * plane in place if a noise level is set. Geometry and level are both read from config_, so it
 * must hold the source's video parameters before decodeFrames runs.
 */
#include "decoders/mono_decoder.h"

#include <algorithm>

#include "decoders/luma_noise_reduction.h"

namespace tsr::decoders::mono {

MonoDecoder::MonoDecoder(const MonoConfiguration& configuration) : config_(configuration) {}

bool MonoDecoder::configure(const metadata::VideoParameters& videoParameters) {
    config_.videoParameters = videoParameters;
    return true;
}

bool MonoDecoder::updateConfiguration(const metadata::VideoParameters& videoParameters,
                                      const MonoConfiguration& configuration) {
    // The whole configuration is replaced first, so the separate videoParameters argument wins
    // over the copy inside configuration.
    config_ = configuration;
    config_.videoParameters = videoParameters;
    return true;
}

void MonoDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                               std::vector<output::ComponentFrame>& componentFrames) {
    const metadata::VideoParameters& p = config_.videoParameters;
    checkDecodeRequest(p, inputFields, startIndex, endIndex, componentFrames);
    for (size_t n = 0; n < componentFrames.size(); ++n) {
        output::ComponentFrame& frame = componentFrames[n];
        frame.init(p, config_.lumaOnlyFrames, output::activeWindow(p));
        for (int32_t line = p.firstActiveFrameLine; line <= p.lastActiveFrameLine; ++line) {
            const SourceField& field = inputFields[startIndex + 2 * n + (line % 2)];
            const uint16_t* in = field.data.data() + static_cast<size_t>(line / 2) * p.fieldWidth;
            std::copy(in + p.activeVideoStart, in + p.activeVideoEnd, frame.yRow(line) + p.activeVideoStart);
        }
        doYNR(frame);
    }
}

void MonoDecoder::doYNR(output::ComponentFrame& frame) {
    const metadata::VideoParameters& p = config_.videoParameters;
    // A negative level would core to a negative threshold and move every sample by it.
    if (!(config_.yNRLevel > 0.0)) return;
    // Converts IRE to sample units: level 2 with a black-to-white span of 40000 gives a threshold
    // of 800.
    const double threshold = config_.yNRLevel * static_cast<double>(p.white16bIre - p.black16bIre) / 100.0;
    for (int32_t line = p.firstActiveFrameLine; line <= p.lastActiveFrameLine; ++line) {
        filter::coredHighPassSubtract(filter::f_nrpal, frame.yRow(line), p.activeVideoStart, p.activeVideoEnd,
                                      threshold, scratch_);
    }
}

}  // namespace tsr::decoders::mono
