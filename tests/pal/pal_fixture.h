#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "decoders/decoder.h"
#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "synth_capture_source.h"
#include "truth_psnr.h"

namespace tsr::test {

// Synthetic captures are slow to make: each one is made once per test program.
inline const synth::Capture& palCapture(synth::Pattern pattern, synth::Standard standard = synth::Standard::Pal,
                                        synth::Rgb flat = {0.8f, 0.3f, 0.2f}) {
    static std::map<std::tuple<int, int, float, float, float>, synth::Capture> captures;
    const auto key = std::make_tuple(static_cast<int>(pattern), static_cast<int>(standard), flat.r, flat.g, flat.b);
    auto it = captures.find(key);
    if (it == captures.end()) {
        synth::Options options;
        options.standard = standard;
        options.pattern = pattern;
        options.frames = 6;
        options.flatColour = flat;
        it = captures.emplace(key, synth::generate(options)).first;
    }
    return it->second;
}

// A configured decoder of one kind, or null when building or configuring fails.
inline std::unique_ptr<decoders::Decoder> palDecoder(int32_t kind, const metadata::VideoParameters& parameters,
                                                     const decoders::registry::OptionMaps& maps = {}) {
    std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(kind, maps);
    if (!decoder || !decoder->configure(parameters)) return nullptr;
    return decoder;
}

// Decodes `count` frames from frame `first` (1-based) through loadFields.
inline std::vector<output::ComponentFrame> decodeFrames(decoders::Decoder& decoder, const synth::Capture& capture,
                                                        int32_t first, int32_t count = 1) {
    SynthCaptureSource source(capture);
    std::vector<decoders::SourceField> fields;
    int32_t start = 0;
    int32_t end = 0;
    decoders::SourceField::loadFields(source, capture.metadata, first, count, decoder.getLookBehind(),
                                      decoder.getLookAhead(), fields, start, end);
    std::vector<output::ComponentFrame> frames;
    decoder.decodeFrames(fields, start, end, frames);
    return frames;
}

// One frame of a capture decoded by one kind with its options; frame 3 of 6 has whole
// neighbours on both sides for the 3-D transform.
inline output::ComponentFrame decodeOne(int32_t kind, const synth::Capture& capture,
                                        const decoders::registry::OptionMaps& maps = {}, int32_t frame = 3) {
    std::unique_ptr<decoders::Decoder> decoder = palDecoder(kind, capture.metadata.getVideoParameters(), maps);
    if (!decoder) return {};
    return std::move(decodeFrames(*decoder, capture, frame)[0]);
}

// PSNR in dB against the synthesiser's truth, by default of the frame decodeOne decodes, 8 samples
// and rows in from the edges, where the filters see black beyond the picture.
inline double psnr(const synth::Capture& capture, const output::ComponentFrame& frame, int32_t frameNumber = 3,
                   int32_t margin = 8) {
    return truthPsnr(capture, frame, frameNumber, margin);
}

inline constexpr int32_t PAL_KINDS[] = {TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D};

}  // namespace tsr::test
