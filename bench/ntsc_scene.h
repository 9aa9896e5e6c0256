#pragma once
// The moving NTSC test scene the NTSC decoder benchmarks decode: frame 2 of five, so that every
// decoder finds its look-behind and look-ahead frames (up to two) in the capture.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/decoder.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"

namespace tsr::bench {

inline const synth::Capture& ntscScene() {
    static const synth::Capture capture = [] {
        synth::Options options;
        options.standard = synth::Standard::Ntsc;
        options.pattern = synth::Pattern::Moving;
        options.frames = 5;
        return synth::generate(options);
    }();
    return capture;
}

// Frame 2 with `lookBehind` frames before it and `lookAhead` after, two fields each.
inline std::vector<decoders::SourceField> ntscSceneFields(int32_t lookBehind, int32_t lookAhead) {
    const synth::Capture& capture = ntscScene();
    const auto& p = capture.metadata.getVideoParameters();
    const size_t fieldLength = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    std::vector<decoders::SourceField> fields;
    for (int32_t i = 4 - 2 * lookBehind; i < 6 + 2 * lookAhead; ++i) {
        decoders::SourceField field;
        field.field = capture.metadata.getField(i + 1);
        const auto begin = capture.samples.begin() + static_cast<std::ptrdiff_t>(fieldLength * i);
        field.data.assign(begin, begin + static_cast<std::ptrdiff_t>(fieldLength));
        fields.push_back(std::move(field));
    }
    return fields;
}

// Times decodes of frame 2 with a configured decoder, its neighbours as it asks for them.
inline void decodeSceneFrame(benchmark::State& state, decoders::Decoder& decoder) {
    const int32_t behind = decoder.getLookBehind();
    const std::vector<decoders::SourceField> fields = ntscSceneFields(behind, decoder.getLookAhead());
    std::vector<output::ComponentFrame> frames;
    for (auto _ : state) {
        decoder.decodeFrames(fields, 2 * behind, 2 * behind + 2, frames);
        benchmark::DoNotOptimize(frames.front().u.data());
    }
}

}  // namespace tsr::bench
