#pragma once
#include <array>

// Colour-science set-up in double precision: primaries to XYZ, Bradford adaptation and the
// colour-difference matrices of a luma weighting.
namespace colorimetry {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

struct Chromaticity {
    double x, y;
};

struct PrimarySet {
    Chromaticity red, green, blue, white;
};

struct LumaWeights {
    double kr, kb;
    double kg() const { return 1.0 - kr - kb; }
};

Mat3 identity();
Mat3 multiply(const Mat3& a, const Mat3& b);
Vec3 multiply(const Mat3& m, const Vec3& v);
// Throws std::domain_error for a singular matrix.
Mat3 invert(const Mat3& m);

// XYZ of a chromaticity at luminance 1.
Vec3 toXyz(Chromaticity c);

// RGB to XYZ for a set of real primaries, scaled so that RGB (1, 1, 1) is the white at Y = 1.
Mat3 rgbToXyz(const PrimarySet& primaries);

// Bradford adaptation from one white to another (both at Y = 1).
Mat3 bradford(Chromaticity from, Chromaticity to);

// Kr and Kb of the luminance row of an RGB-to-XYZ matrix.
LumaWeights lumaWeights(const Mat3& rgbToXyz);

// Y'CbCr (Cb, Cr centred on 0, swing ±0.5) to R'G'B' and back, rows in R, G, B / Y, Cb, Cr order.
Mat3 colourDifferencesToRgb(LumaWeights k);
Mat3 rgbToColourDifferences(LumaWeights k);

}  // namespace colorimetry
