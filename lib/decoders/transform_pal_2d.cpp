#include "decoders/transform_pal_2d.h"

namespace tsr::decoders::palcolour {
namespace {

constexpr int32_t TILE_WIDTH = 32;
constexpr int32_t TILE_HEIGHT = 16;
// The subcarrier sits 4 tile rows up: mirror lines about row 4.
constexpr int32_t MIRROR_LINE = 8;

}  // namespace

TransformPal2D::TransformPal2D() : TransformPal(TILE_WIDTH, TILE_HEIGHT, 1, MIRROR_LINE, 0) {}

void TransformPal2D::filterTiles(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex) {
    const metadata::VideoParameters& p = videoParameters_;
    for (int32_t field = startIndex; field < endIndex; ++field) {
        const FieldLines lines = activeFieldLines(p, field & 1);
        double* output = outputs_[field - startIndex].data();
        for (int32_t y0 = lines.first - TILE_HEIGHT / 2; y0 <= lines.last; y0 += TILE_HEIGHT / 2) {
            for (int32_t x0 = p.activeVideoStart - TILE_WIDTH / 2; x0 < p.activeVideoEnd; x0 += TILE_WIDTH / 2) {
                loadTile(inputFields, {field, y0, x0});
                filterTile();
                for (int32_t i = 0; i < TILE_HEIGHT; ++i) {
                    const int32_t line = y0 + i;
                    if (line >= lines.first && line <= lines.last) {
                        addRow(i, output + static_cast<size_t>(line) * p.fieldWidth, x0);
                    }
                }
            }
        }
    }
}

void TransformPal2D::loadTile(const std::vector<SourceField>& inputFields, TileOrigin origin) {
    const FieldLines lines = activeFieldLines(videoParameters_, origin.field & 1);
    for (int32_t i = 0; i < TILE_HEIGHT; ++i) {
        const int32_t line = origin.line + i;
        const uint16_t* samples =
            line >= lines.first && line <= lines.last ? fieldLine(inputFields, origin.field, line) : nullptr;
        if (samples) {
            loadRow(i, samples, origin.sample, windowLines_[i]);
        } else {
            clearRow(i);
        }
    }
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
