#pragma once
#include <vector>

#include "decoders/mervik_base.h"

namespace tsr::decoders::mervik {

// "mervik2_luma_sep" (each field alone) and "mervik2_luma_sep_frame" (the two fields woven into one
// picture): the model returns luma; chroma is the composite minus luma, demodulated here.
class MervikLumaSepDecoder final : public MervikDecoderBase {
public:
    MervikLumaSepDecoder(const Settings& settings, bool chromaLowPass, bool frameMode)
        : MervikDecoderBase(settings), chromaLowPass_(chromaLowPass), frameMode_(frameMode) {}

    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

private:
    // Runs `rows` rows of samples through the model; luma lands on frame line firstLine + step * row.
    void separateLuma(int32_t rows, int32_t firstLine, int32_t step, output::ComponentFrame& frame);
    void demodulateRow(const SourceField& field, int32_t fieldRow, output::ComponentFrame& frame, int32_t line);

    bool chromaLowPass_;
    bool frameMode_;
    std::vector<float> input_;
    std::vector<double> filtered_;
};

}  // namespace tsr::decoders::mervik
