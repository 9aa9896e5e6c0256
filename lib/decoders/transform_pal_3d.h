#pragma once
#include "decoders/transform_pal.h"

namespace tsr::decoders::palcolour {

// Transform PAL over tiles of 8 consecutive fields × 32 frame lines × 16 samples, stepped by
// 4 fields, 16 frame lines and 8 samples. Each field fills the frame lines of its own parity.
class TransformPal3D final : public TransformPal {
public:
    static constexpr int32_t THRESHOLDS_SIZE = 768;
    static constexpr int32_t LOOK_BEHIND = 2;
    static constexpr int32_t LOOK_AHEAD = 4;
    // A one-frame batch reads again, as its first tile column, the last column of the batch two
    // frames before.
    static constexpr int32_t REUSE_STRIDE = 2;

    TransformPal3D();

    int32_t getLookBehind() const override { return LOOK_BEHIND; }
    int32_t getLookAhead() const override { return LOOK_AHEAD; }

private:
    void filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) override;
    int32_t fieldLineOf(int32_t field, int32_t line) const override;
    TileOrigin tileAt(int32_t fieldIndex, int32_t x, int32_t y) const override;
    void tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const override;
};

}  // namespace tsr::decoders::palcolour
