#include "decoders/transform_pal_3d.h"

namespace tsr::decoders::palcolour {
namespace {

constexpr int32_t TILE_WIDTH = 16;
constexpr int32_t TILE_HEIGHT = 32;  // frame lines
constexpr int32_t TILE_DEPTH = 8;    // fields
// The subcarrier sits at tile row 4 and field 1: lines and fields mirror about them.
constexpr int32_t MIRROR_LINE = 8;
constexpr int32_t MIRROR_FIELD = 2;

}  // namespace

TransformPal3D::TransformPal3D() : TransformPal(TILE_WIDTH, TILE_HEIGHT, TILE_DEPTH, MIRROR_LINE, MIRROR_FIELD, true) {}

void TransformPal3D::filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) {
    const metadata::VideoParameters& p = videoParameters_;
    const int32_t step = TILE_DEPTH / 2;
    const int32_t first = startIndex - step;
    const int32_t last = first + step * ((endIndex - 1 - first) / step);
    sweep(inputFields, {first, last, p.firstActiveFrameLine - TILE_HEIGHT / 2, p.lastActiveFrameLine, startIndex,
                        endIndex});
}

int32_t TransformPal3D::fieldLineOf(int32_t field, int32_t line) const {
    // Fields alternate first, second in the vector; a first field fills the even frame lines.
    const bool hasData = (line & 1) == (field & 1) && line >= videoParameters_.firstActiveFrameLine &&
                         line <= videoParameters_.lastActiveFrameLine;
    return hasData ? line / 2 : -1;
}

TransformPal::TileOrigin TransformPal3D::tileAt(int32_t fieldIndex, int32_t x, int32_t y) const {
    const metadata::VideoParameters& p = videoParameters_;
    return {fieldIndex, tileStart(y, p.firstActiveFrameLine - TILE_HEIGHT / 2, TILE_HEIGHT / 2),
            tileStart(x, p.activeVideoStart - TILE_WIDTH / 2, TILE_WIDTH / 2)};
}

void TransformPal3D::tileOutline(TileOrigin origin, int32_t& top, int32_t& rows) const {
    top = origin.line;
    rows = TILE_HEIGHT;
}

}  // namespace tsr::decoders::palcolour
