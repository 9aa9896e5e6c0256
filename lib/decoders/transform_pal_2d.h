#pragma once
#include "decoders/transform_pal.h"

namespace tsr::decoders::palcolour {

// Transform PAL over tiles of one field: 16 field lines × 32 samples, stepped by 8 lines and
// 16 samples.
class TransformPal2D final : public TransformPal {
public:
    static constexpr int32_t THRESHOLDS_SIZE = 80;

    TransformPal2D();

    int32_t getLookBehind() const override { return 0; }
    int32_t getLookAhead() const override { return 0; }

private:
    void filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) override;
    int32_t fieldLineOf(int32_t field, int32_t line) const override;
    TileOrigin tileAt(int32_t fieldIndex, int32_t x, int32_t y) const override;
    void tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const override;
};

}  // namespace tsr::decoders::palcolour
