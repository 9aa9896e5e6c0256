#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "truth_psnr.h"

namespace tsr::test {

// A synthetic NTSC capture held in memory, decoded frame by frame the way the decode path
// assembles fields: look-behind and look-ahead frames outside the capture are black fields
// carrying frame 1's metadata.
class SynthNtsc {
public:
    explicit SynthNtsc(synth::Pattern pattern, int frames = 4, synth::Rgb flat = {0.5f, 0.5f, 0.5f}) {
        synth::Options options;
        options.standard = synth::Standard::Ntsc;
        options.pattern = pattern;
        options.frames = frames;
        options.flatColour = flat;
        capture_ = synth::generate(options);
    }

    const metadata::VideoParameters& params() const { return capture_.metadata.getVideoParameters(); }
    const synth::Capture& capture() const { return capture_; }

    // Fields of frame `frame` (0-based) with `behind` and `ahead` neighbouring frames.
    std::vector<decoders::SourceField> fields(int frame, int behind, int ahead) const {
        const size_t fieldLength = static_cast<size_t>(params().fieldWidth) * params().fieldHeight;
        const int frames = capture_.options.frames;
        std::vector<decoders::SourceField> out;
        for (int f = frame - behind; f <= frame + ahead; ++f) {
            const bool inside = f >= 0 && f < frames;
            for (int parity = 0; parity < 2; ++parity) {
                const int index = 2 * (inside ? f : 0) + parity;
                decoders::SourceField field;
                field.field = capture_.metadata.getField(index + 1);
                if (inside) {
                    const auto begin = capture_.samples.begin() + static_cast<std::ptrdiff_t>(fieldLength * index);
                    field.data.assign(begin, begin + static_cast<std::ptrdiff_t>(fieldLength));
                } else {
                    field.data.assign(fieldLength, static_cast<uint16_t>(params().black16bIre));
                }
                out.push_back(std::move(field));
            }
        }
        return out;
    }

    // Decodes one frame with a decoder of `kind` built from `maps`.
    output::ComponentFrame decode(int32_t kind, int frame, const decoders::registry::OptionMaps& maps = {}) const {
        std::unique_ptr<decoders::Decoder> decoder = decoders::registry::build(kind, maps);
        EXPECT_NE(decoder, nullptr);
        EXPECT_TRUE(decoder->configure(params()));
        const int behind = decoder->getLookBehind();
        const std::vector<decoders::SourceField> input = fields(frame, behind, decoder->getLookAhead());
        std::vector<output::ComponentFrame> frames;
        decoder->decodeFrames(input, 2 * behind, 2 * behind + 2, frames);
        return std::move(frames.at(0));
    }

    // PSNR in dB against the picture that was encoded as frame `truthFrame` (0-based).
    double psnr(const output::ComponentFrame& frame, int truthFrame, int margin = 0) const {
        return truthPsnr(capture_, frame, truthFrame + 1, margin);
    }

private:
    synth::Capture capture_;
};

}  // namespace tsr::test
