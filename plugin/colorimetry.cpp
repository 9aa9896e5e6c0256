/*
 * Derives 3×3 colour matrices from chromaticities and luma weights. rgbToXyz combines toXyz and
 * invert, lumaWeights reads its luminance row, and the last two functions turn those weights into
 * a Y'CbCr matrix and its inverse; bradford separately links two whites. Matrices are stored by
 * row and act on column vectors, so multiply(a, b) applies b first.
 */
#include "colorimetry.h"

#include <cmath>
#include <stdexcept>

namespace colorimetry {
namespace {

constexpr Mat3 kBradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Mat3 kBradfordInverse{{{0.986992905467, -0.147054256421, 0.159962651664},
                                 {0.432305269723, 0.518360271537, 0.0492912282129},
                                 {-0.00852866457518, 0.0400428216541, 0.968486695788}}};

}  // namespace

Mat3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 product{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) product[r][c] += a[r][k] * b[k][c];
    return product;
}

Vec3 multiply(const Mat3& m, const Vec3& v) {
    Vec3 product{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) product[r] += m[r][k] * v[k];
    return product;
}

Mat3 invert(const Mat3& m) {
    // Cofactors over the determinant.
    const auto cof = [&](int r0, int r1, int c0, int c1) { return m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]; };
    const Mat3 adjugate{{{cof(1, 2, 1, 2), -cof(0, 2, 1, 2), cof(0, 1, 1, 2)},
                         {-cof(1, 2, 0, 2), cof(0, 2, 0, 2), -cof(0, 1, 0, 2)},
                         {cof(1, 2, 0, 1), -cof(0, 2, 0, 1), cof(0, 1, 0, 1)}}};
    const double det = m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
    // The finiteness test is needed because NaN compares false with the threshold and would slip
    // through. Primaries lying on one line give a determinant near 0 and throw here.
    if (!std::isfinite(det) || std::abs(det) < 1e-12) throw std::domain_error("singular colour matrix");
    Mat3 inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[r][c] = adjugate[r][c] / det;
    return inverse;
}

// Needs y other than 0. For x = 0.3127, y = 0.3290 the result is about (0.9505, 1, 1.0891).
Vec3 toXyz(Chromaticity c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

Mat3 rgbToXyz(const PrimarySet& p) {
    const Vec3 r = toXyz(p.red), g = toXyz(p.green), b = toXyz(p.blue);
    const Mat3 columns{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    // Solves columns × scale = white, so that once each column is scaled, every row sums to the
    // matching component of the white.
    const Vec3 scale = multiply(invert(columns), toXyz(p.white));
    Mat3 m = columns;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m[row][c] *= scale[c];
    return m;
}

Mat3 bradford(Chromaticity from, Chromaticity to) {
    const Vec3 source = multiply(kBradford, toXyz(from));
    const Vec3 destination = multiply(kBradford, toXyz(to));
    Mat3 gains{};
    for (int i = 0; i < 3; ++i) gains[i][i] = destination[i] / source[i];
    return multiply(kBradfordInverse, multiply(gains, kBradford));
}

LumaWeights lumaWeights(const Mat3& rgbToXyz) { return {rgbToXyz[1][0], rgbToXyz[1][2]}; }

Mat3 colourDifferencesToRgb(LumaWeights k) {
    const double kg = k.kg();
    const double crToR = 2.0 * (1.0 - k.kr);
    const double cbToB = 2.0 * (1.0 - k.kb);
    // With kr = 0.299 and kb = 0.114, crToR is 1.402, cbToB is 1.772 and the green row is about
    // (1, -0.344, -0.714).
    return {{{1.0, 0.0, crToR}, {1.0, -k.kb * cbToB / kg, -k.kr * crToR / kg}, {1.0, cbToB, 0.0}}};
}

Mat3 rgbToColourDifferences(LumaWeights k) {
    const double kg = k.kg();
    const double cb = 2.0 * (1.0 - k.kb);
    const double cr = 2.0 * (1.0 - k.kr);
    // Both chroma rows sum to 0, so greys give Cb = Cr = 0, and pure blue reaches Cb = 0.5.
    return {{{k.kr, kg, k.kb}, {-k.kr / cb, -kg / cb, (1.0 - k.kb) / cb}, {(1.0 - k.kr) / cr, -kg / cr, -k.kb / cr}}};
}

}  // namespace colorimetry
