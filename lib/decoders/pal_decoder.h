#pragma once
#include <memory>

#include "decoders/decoder.h"
#include "decoders/palcolour.h"
#include "decoders/registry.h"

namespace tsr::decoders::palcolour {

// The decoder of kinds "pal2d", "transform2d" and "transform3d": PalColour with no chroma filter,
// Transform PAL 2-D or Transform PAL 3-D.
class PalDecoder final : public Decoder {
public:
    explicit PalDecoder(const PalColour::Configuration& configuration);

    // PAL and PAL-M only; also fails when the transform's thresholds cannot be set up.
    bool configure(const metadata::VideoParameters& videoParameters) override;
    int32_t getLookBehind() const override { return palConfiguration_.getLookBehind(); }
    int32_t getLookAhead() const override { return palConfiguration_.getLookAhead(); }
    int32_t getReuseStride() const override { return palConfiguration_.getReuseStride(); }
    void shareKeptWork(Decoder& first) override;
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

private:
    Decoder::Configuration configuration_;
    PalColour::Configuration palConfiguration_;
    PalColour palColour_;
};

// The registry's builder for the three kinds (TSR_DEC_PAL2D, TSR_DEC_TRANSFORM2D,
// TSR_DEC_TRANSFORM3D): defaults replaced by the options present.
std::unique_ptr<Decoder> buildPalDecoder(int32_t kind, const registry::OptionMaps& maps);

}  // namespace tsr::decoders::palcolour
