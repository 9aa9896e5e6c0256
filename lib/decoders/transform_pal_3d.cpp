#include "decoders/transform_pal_3d.h"

namespace tsr::decoders::palcolour {
namespace {

constexpr int32_t TILE_WIDTH = 16;
constexpr int32_t TILE_HEIGHT = 32;  // frame lines
constexpr int32_t TILE_DEPTH = 8;    // fields
// The subcarrier sits at tile row 4 and field 1: mirror about them.
constexpr int32_t MIRROR_LINE = 8;
constexpr int32_t MIRROR_FIELD = 2;

}  // namespace

TransformPal3D::TransformPal3D() : TransformPal(TILE_WIDTH, TILE_HEIGHT, TILE_DEPTH, MIRROR_LINE, MIRROR_FIELD) {}

bool TransformPal3D::hasData(int32_t field, int32_t line) const {
    // Fields alternate first, second in the vector; a first field fills the even frame lines.
    return (line & 1) == (field & 1) && line >= videoParameters_.firstActiveFrameLine &&
           line <= videoParameters_.lastActiveFrameLine;
}

void TransformPal3D::filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) {
    const metadata::VideoParameters& p = videoParameters_;
    for (int32_t z0 = startIndex - TILE_DEPTH / 2; z0 < endIndex; z0 += TILE_DEPTH / 2) {
        for (int32_t y0 = p.firstActiveFrameLine - TILE_HEIGHT / 2; y0 <= p.lastActiveFrameLine;
             y0 += TILE_HEIGHT / 2) {
            for (int32_t x0 = p.activeVideoStart - TILE_WIDTH / 2; x0 < p.activeVideoEnd; x0 += TILE_WIDTH / 2) {
                loadTile(inputFields, {z0, y0, x0});
                filterTile();
                for (int32_t z = 0; z < TILE_DEPTH; ++z) {
                    const int32_t field = z0 + z;
                    if (field < startIndex || field >= endIndex) continue;
                    double* output = outputs_[field - startIndex].data();
                    for (int32_t y = 0; y < TILE_HEIGHT; ++y) {
                        const int32_t line = y0 + y;
                        if (hasData(field, line)) {
                            addRow(z * TILE_HEIGHT + y, output + static_cast<size_t>(line / 2) * p.fieldWidth, x0);
                        }
                    }
                }
            }
        }
    }
}

void TransformPal3D::loadTile(const std::vector<SourceField>& inputFields, TileOrigin origin) {
    for (int32_t z = 0; z < TILE_DEPTH; ++z) {
        const int32_t field = origin.field + z;
        for (int32_t y = 0; y < TILE_HEIGHT; ++y) {
            const int32_t line = origin.line + y;
            const int32_t row = z * TILE_HEIGHT + y;
            const uint16_t* samples = hasData(field, line) ? fieldLine(inputFields, field, line / 2) : nullptr;
            if (samples) {
                loadRow(row, samples, origin.sample, windowFields_[z] * windowLines_[y]);
            } else {
                clearRow(row);
            }
        }
    }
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
