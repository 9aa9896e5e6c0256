// Matrix set-up against published values.
#include <gtest/gtest.h>

#include "colorimetry.h"

namespace {

using colorimetry::Mat3;

// Checks the colour matrix functions against reference numbers and against properties that hold
// for any correct matrix, such as a round trip giving the identity. The tests go from primaries to
// XYZ, to luma weights, to white adaptation, to the colour-difference matrices. This helper
// compares the nine entries and labels a failure with its row and column.
void expectNear(const Mat3& actual, const Mat3& expected, double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << r << ", " << c;
}

// Chromaticities in the order red, green, blue, white; both sets share the D65 white point.
const colorimetry::PrimarySet kBt709{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.329}};
const colorimetry::PrimarySet kBt2020{{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}, {0.3127, 0.329}};

TEST(Colorimetry, Bt709ToXyzIsTheRp177Matrix) {
    expectNear(colorimetry::rgbToXyz(kBt709),
               {{{0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}}},
               1e-6);
}

TEST(Colorimetry, LuminanceRowGivesTheBt2020Weights) {
    // The weights come from the luminance row of the XYZ matrix. The tolerance is half a unit in
    // the fourth decimal, the precision of the published weights.
    const colorimetry::LumaWeights k = colorimetry::lumaWeights(colorimetry::rgbToXyz(kBt2020));
    EXPECT_NEAR(k.kr, 0.2627, 5e-5);
    EXPECT_NEAR(k.kb, 0.0593, 5e-5);
}

TEST(Colorimetry, BradfordD65ToD50) {
    // Lindbloom's published adaptation matrix, between his whites (XYZ 0.95047, 1, 1.08883 and
    // 0.96422, 1, 0.82521) written as chromaticities.
    expectNear(colorimetry::bradford({0.31272661, 0.32902313}, {0.34566919, 0.35849618}),
               {{{1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491}, {-0.0092345, 0.0150436, 0.7521316}}},
               2e-6);
    // Adapting a white to itself must change nothing.
    expectNear(colorimetry::bradford({0.3127, 0.3290}, {0.3127, 0.3290}), colorimetry::identity(), 1e-9);
}

TEST(Colorimetry, ColourDifferenceRowsOfBt709AndBt2020) {
    // The chroma rows are B - Y and R - Y, scaled so that their largest coefficient is 0.5. For
    // blue the divisor is 2 * (1 - 0.0722) = 1.8556, and -0.2126 / 1.8556 gives -0.114572.
    const Mat3 bt709 = colorimetry::rgbToColourDifferences({0.2126, 0.0722});
    expectNear(bt709, {{{0.2126, 0.7152, 0.0722}, {-0.114572106057, -0.385427893943, 0.5},
                        {0.5, -0.454152908306, -0.0458470916942}}}, 1e-11);
    const Mat3 bt2020 = colorimetry::rgbToColourDifferences({0.2627, 0.0593});
    expectNear(bt2020, {{{0.2627, 0.678, 0.0593}, {-0.139630062719, -0.360369937281, 0.5},
                         {0.5, -0.459785704598, -0.0402142954021}}}, 1e-11);
    // The analog matrices, both ways.
    expectNear(colorimetry::colourDifferencesToRgb({0.30, 0.11}),
               {{{1, 0, 1.4}, {1, -0.33186440678, -0.71186440678}, {1, 1.78, 0}}}, 1e-10);
    // The factors follow from the weights: 2 * (1 - 0.299) = 1.402 and 2 * (1 - 0.114) = 1.772.
    expectNear(colorimetry::colourDifferencesToRgb({0.299, 0.114}),
               {{{1, 0, 1.402}, {1, -0.344136286201, -0.714136286201}, {1, 1.772, 0}}}, 1e-10);
    // The two directions are computed by separate functions, so their product shows that they
    // agree.
    expectNear(colorimetry::multiply(colorimetry::colourDifferencesToRgb({0.299, 0.114}),
                                     colorimetry::rgbToColourDifferences({0.299, 0.114})),
               colorimetry::identity(), 1e-12);
}

TEST(Colorimetry, SingularMatrixIsRefused) {
    // The zero row makes the determinant 0, and the failure must be an exception, not a matrix of
    // infinities.
    EXPECT_THROW(colorimetry::invert({{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}}), std::domain_error);
}

}  // namespace
