#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "decoders/registry.h"
#include "decoders/secam_decoder.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "synth_capture_source.h"

namespace tsr::test {

// A SECAM capture of `frames` frames, made once per test program for each set of options.
inline const synth::Capture& secamCapture(synth::Pattern pattern, const synth::SecamOptions& secam = {},
                                          int frames = 2, double noiseIre = 0.0) {
    static std::map<std::tuple<int, bool, bool, bool, int, double, int, double>, synth::Capture> captures;
    const auto key = std::make_tuple(static_cast<int>(pattern), secam.drFirst, secam.porchCarrier, secam.bottles,
                                     secam.clicksPerField, secam.carrierOffsetHz, frames, noiseIre);
    auto it = captures.find(key);
    if (it == captures.end()) {
        synth::Options options;
        options.standard = synth::Standard::Secam;
        options.pattern = pattern;
        options.frames = frames;
        options.secam = secam;
        options.noiseIre = noiseIre;
        it = captures.emplace(key, synth::generate(options)).first;
    }
    return it->second;
}

inline std::unique_ptr<decoders::Decoder> secamDecoder(const metadata::VideoParameters& parameters,
                                                       const decoders::registry::OptionMaps& maps = {}) {
    std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(TSR_DEC_SECAM, maps);
    if (!decoder || !decoder->configure(parameters)) return nullptr;
    return decoder;
}

// Frames first .. first + count - 1 (1-based) of the capture, decoded in turn by `decoder`.
inline std::vector<output::ComponentFrame> decodeWith(decoders::Decoder& decoder, const synth::Capture& capture,
                                                      int32_t first = 1, int32_t count = 1) {
    SynthCaptureSource source(capture);
    std::vector<decoders::SourceField> fields;
    int32_t start = 0, end = 0;
    decoders::SourceField::loadFields(source, capture.metadata, first, count, 0, 0, fields, start, end);
    std::vector<output::ComponentFrame> frames;
    decoder.decodeFrames(fields, start, end, frames);
    return frames;
}

// The same with a new decoder built from `maps`; no frames when it cannot be configured.
inline std::vector<output::ComponentFrame> decodeSecam(const synth::Capture& capture,
                                                       const decoders::registry::OptionMaps& maps = {},
                                                       int32_t first = 1, int32_t count = 1) {
    std::unique_ptr<decoders::Decoder> decoder = secamDecoder(capture.metadata.getVideoParameters(), maps);
    if (!decoder) return {};
    return decodeWith(*decoder, capture, first, count);
}

// Fills the colour difference each row lacks with the mean of the rows one field line above
// and below (same field), which carry it; at the edges, the one that exists.
inline void fillLineSequential(output::ComponentFrame& frame) {
    const auto& map = frame.chromaRowComponent;
    for (int32_t row = 0; row < frame.height; ++row) {
        if (map[row] < 0) continue;
        double* missing = map[row] == 1 ? frame.uRow(row) : frame.vRow(row);
        const int32_t component = map[row] == 1 ? 0 : 1;
        std::vector<const double*> sources;
        for (int32_t other : {row - 2, row + 2}) {
            if (other < 0 || other >= frame.height || map[other] != component) continue;
            sources.push_back(component == 0 ? frame.uRow(other) : frame.vRow(other));
        }
        for (int32_t x = 0; x < frame.width; ++x) {
            double sum = 0.0;
            for (const double* s : sources) sum += s[x];
            missing[x] = sources.empty() ? 0.0 : sum / static_cast<double>(sources.size());
        }
    }
}

}  // namespace tsr::test
