/*
 * Sweeps tiles over one field at a time, giving the base class the bounds of each sweep. The
 * overrides also convert between frame lines, where two fields interlace, and lines within a
 * field. An index's low bit is the field's parity.
 */
#include "decoders/transform_pal_2d.h"

namespace tsr::decoders::palcolour {
namespace {

constexpr int32_t TILE_WIDTH = 32;
constexpr int32_t TILE_HEIGHT = 16;  // field lines
// The subcarrier sits at tile row 4: lines mirror about it.
constexpr int32_t MIRROR_LINE = 8;

}  // namespace

TransformPal2D::TransformPal2D() : TransformPal(TILE_WIDTH, TILE_HEIGHT, 1, MIRROR_LINE, 0, false) {}

void TransformPal2D::filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) {
    for (int32_t field = startIndex; field < endIndex; ++field) {
        const FieldLines lines = activeFieldLines(videoParameters_, field & 1);
        // Starting half a tile early puts the first active line in two overlapping tiles.
        sweep(inputFields, {field, field, lines.first - TILE_HEIGHT / 2, lines.last, field, field + 1});
    }
}

int32_t TransformPal2D::fieldLineOf(int32_t field, int32_t line) const {
    const FieldLines lines = activeFieldLines(videoParameters_, field & 1);
    return line >= lines.first && line <= lines.last ? line : -1;
}

TransformPal::TileOrigin TransformPal2D::tileAt(int32_t fieldIndex, int32_t x, int32_t y) const {
    const int32_t parity = y & 1;
    const FieldLines lines = activeFieldLines(videoParameters_, parity);
    return {fieldIndex + parity, tileStart(y / 2, lines.first - TILE_HEIGHT / 2, TILE_HEIGHT / 2),
            tileStart(x, videoParameters_.activeVideoStart - TILE_WIDTH / 2, TILE_WIDTH / 2)};
}

void TransformPal2D::tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const {
    top = 2 * origin.line + (origin.field & 1);
    rows = 2 * TILE_HEIGHT - 1;
}

}  // namespace tsr::decoders::palcolour
