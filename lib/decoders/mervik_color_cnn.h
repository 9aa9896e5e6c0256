#pragma once
#include <vector>

#include "decoders/mervik_base.h"

namespace tsr::decoders::mervik {

// "mervik2_color_cnn": each field goes through the model with its carrier phases, which returns
// luma, I and Q; this decoder only scales and rotates them.
class MervikColorCnnDecoder final : public MervikDecoderBase {
public:
    using MervikDecoderBase::MervikDecoderBase;

    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

private:
    void decodeField(const SourceField& field, int32_t parity, output::ComponentFrame& frame);

    std::vector<float> input_;
    std::vector<BurstDeviation> deviations_;
};

}  // namespace tsr::decoders::mervik
