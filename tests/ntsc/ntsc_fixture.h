#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "output/component_frame.h"
#include "synth/synth.h"
#include "synth_capture_source.h"
#include "truth_psnr.h"

namespace tsr::test {

// A synthetic NTSC capture held in memory, decoded frame by frame with its fields assembled by
// the decode path's loadFields.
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
        SynthCaptureSource source(capture_);
        std::vector<decoders::SourceField> out;
        int32_t start = 0;
        int32_t end = 0;
        decoders::SourceField::loadFields(source, capture_.metadata, frame + 1, 1, behind, ahead, out, start, end);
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
