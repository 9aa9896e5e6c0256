// The transfer curves against values computed here from each standard's own equations, in double
// precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "transfer_curves.h"

namespace {

using transfer::Kind;
using transfer::TransferOp;
using transfer::transferSample;

// BT.709 / BT.601 / ST 170 camera curve (OETF).
double bt709Oetf(double l) { return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099; }

// BT.2020 camera curve with its full-precision constants.
double bt2020Oetf(double e) {
    // The segments meet at beta: 4.5 * 0.018054 and the power side both give about 0.0812, so it
    // does not matter which one takes the boundary.
    const double alpha = 1.09929682680944, beta = 0.018053968510807;
    return e < beta ? 4.5 * e : alpha * std::pow(e, 0.45) - (alpha - 1.0);
}

// BT.1886 Annex 1 reference EOTF for a display of white lw and black lb.
double bt1886Eotf(double v, double lw, double lb) {
    const double gamma = 2.4;
    // Taking the levels to the power 1 / 2.4 pins both ends of the curve: at v = 0, b * span is
    // lb^(1/2.4), so the result is lb, and at v = 1 the same steps give lw. lw must be greater
    // than lb, as b divides by span.
    const double span = std::pow(lw, 1 / gamma) - std::pow(lb, 1 / gamma);
    const double a = std::pow(span, gamma);
    const double b = std::pow(lb, 1 / gamma) / span;
    // The clamp keeps the base from going negative, where a fractional power would give NaN.
    return a * std::pow(std::max(v + b, 0.0), gamma);
}

// BT.1886 Appendix 1 (CRT-matching) EOTF.
double bt1886CrtEotf(double v, double lw, double b) {
    const double vc = 0.35, a1 = 2.6, a2 = 3.0;
    // k is chosen so that v = 1 gives exactly lw.
    const double k = lw / std::pow(1.0 + b, a1);
    // The factor (vc + b)^(a1 - a2) joins the branches: at v = vc the lower one becomes (vc +
    // b)^(2.6 - 3.0 + 3.0), the same 2.6 power as the upper one.
    return v < vc ? k * std::pow(vc + b, a1 - a2) * std::pow(v + b, a2) : k * std::pow(v + b, a1);
}

// IEC 61966-2-1 (sRGB).
double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// The limits of the two directions correspond: 12.92 * 0.0031308 is about 0.04045, the limit in
// srgbDecode.
double srgbEncode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// SMPTE ST 2084 inverse EOTF of luminance in cd/m².
double pqEncode(double luminance) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    // At 10000 cd/m² y is 1, and since c1 + c2 equals 1 + c3 (both 19.6875) the code value there
    // is exactly 1.
    const double y = std::pow(std::max(luminance, 0.0) / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// ARIB STD-B67 / BT.2100 HLG OETF of normalised scene light.
double hlgOetf(double e) {
    // b and c follow from a so that the segments join: at e = 1/12 the square root gives 0.5, and
    // the logarithm a * log(4a) cancels against c, leaving 0.5 too.
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
}

struct CurveCase {
    std::string name;
    TransferOp op;
    std::function<double(double)> expected;  // of the operation's input sample
    double tolerance;                        // relative to max(1, |expected|)
};

// In the PqInverse cases the operation's number is the share of 10000 cd/m² that input 1.0 stands
// for, so 0.01 is paired with a reference of 100 * l and 0.1 with 1000 * l.
std::vector<CurveCase> curveCases() {
    return {
        {"gamma22", {Kind::Power, 2.2f}, [](double v) { return std::pow(v, 2.2); }, 2e-6},
        {"st170_display", {Kind::St170Inverse},
         [](double v) {
             // Inverse of the camera curve by bisection, so the test does not restate the closed form.
             double lo = 0, hi = 1.2;
             // The conditional picks which bound the midpoint replaces; both sides see the same
             // midpoint, as nothing changes before the assignment. 200 halvings go far past double
             // precision, and hi must stay above the root for the largest input, which is 1.0
             // here.
             for (int i = 0; i < 200; ++i) (bt709Oetf(0.5 * (lo + hi)) < v ? lo : hi) = 0.5 * (lo + hi);
             return 0.5 * (lo + hi);
         },
         3e-6},
        {"bt1886_unit", transfer::bt1886Display(1.0, 0.0), [](double v) { return bt1886Eotf(v, 1.0, 0.0); }, 2e-6},
        {"bt1886_lifted", transfer::bt1886Display(0.9, 0.02), [](double v) { return bt1886Eotf(v, 0.9, 0.02); }, 2e-6},
        {"bt1886_crt", transfer::bt1886AppendixDisplay(1.0, 0.0), [](double v) { return bt1886CrtEotf(v, 1.0, 0.0); },
         2e-6},
        {"bt1886_crt_lifted", transfer::bt1886AppendixDisplay(0.8, 0.05),
         [](double v) { return bt1886CrtEotf(v, 0.8, 0.05); }, 2e-6},
        {"srgb_display", {Kind::SrgbDisplay}, srgbDecode, 2e-6},
        {"bt1886_inverse_unit", transfer::bt1886Inverse(1.0, 0.0),
         [](double l) {
             // The unit display gives 1.0 at signal 1.0, so 1.5 brackets the root for each light
             // level tested.
             double lo = 0.0, hi = 1.5;
             for (int i = 0; i < 200; ++i) (bt1886Eotf(0.5 * (lo + hi), 1.0, 0.0) < l ? lo : hi) = 0.5 * (lo + hi);
             return 0.5 * (lo + hi);
         },
         3e-6},
        {"bt2020_camera", {Kind::Bt2020Camera}, bt2020Oetf, 3e-6},
        {"srgb_inverse", {Kind::SrgbInverse}, srgbEncode, 3e-6},
        {"pq_100_nits", {Kind::PqInverse, 0.01f}, [](double l) { return pqEncode(100.0 * l); }, 2e-5},
        {"pq_1000_nits", {Kind::PqInverse, 0.1f}, [](double l) { return pqEncode(1000.0 * l); }, 2e-5},
        {"hlg", {Kind::HlgOetf, 1.0f}, hlgOetf, 3e-6},
    };
}

class TransferCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(TransferCurve, MatchesTheStandard) {
    const CurveCase& c = GetParam();
    for (int i = 0; i <= 1000; ++i) {
        // The reference takes x in double while the operation takes it rounded to float, so the
        // tolerance has to cover that rounding as well.
        const double x = i / 1000.0;
        const double expected = c.expected(x);
        EXPECT_NEAR(transferSample(c.op, static_cast<float>(x)), expected,
                    c.tolerance * std::max(1.0, std::abs(expected)))
            << "at " << x;
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Standards, TransferCurve, ::testing::ValuesIn(curveCases()),
                         [](const auto& info) { return info.param.name; });

// The BT.1886 display gives the display's own black and white at signal 0 and 1.
TEST(Bt1886, SignalRangeSpansTheDisplayLevels) {
    for (const auto& [lw, lb] : {std::pair{1.0, 0.0}, {0.9, 0.05}, {0.5, 0.001}}) {
        EXPECT_NEAR(transferSample(transfer::bt1886Display(lw, lb), 0.0f), lb, 1e-6);
        EXPECT_NEAR(transferSample(transfer::bt1886Display(lw, lb), 1.0f), lw, 2e-6);
        EXPECT_NEAR(transferSample(transfer::bt1886Inverse(lw, lb), static_cast<float>(lw)), 1.0, 2e-6);
        EXPECT_NEAR(transferSample(transfer::bt1886Inverse(lw, lb), static_cast<float>(lb)), 0.0, 2e-6);
    }
}

TEST(TransferCurves, NegativeLightIsClampedByEveryCurveButIdentity) {
    const std::vector<TransferOp> encoders = {
        transfer::bt1886Inverse(1.0, 0.0), {Kind::Bt2020Camera}, {Kind::SrgbInverse}, {Kind::PqInverse, 0.01f},
        {Kind::HlgOetf, 1.0f}};
    // Compared with the value at 0 and not with 0 itself, because a curve need not start there: by
    // pqEncode, zero light gives about 7e-7.
    for (const TransferOp& op : encoders)
        EXPECT_EQ(transferSample(op, -0.25f), transferSample(op, 0.0f)) << static_cast<int>(op.kind);
    EXPECT_EQ(transferSample({Kind::Power, 2.2f}, -0.25f), 0.0f);
    EXPECT_EQ(transferSample({}, -0.25f), -0.25f);
}

TEST(TransferCurves, PqPutsOneHundredNitsNearCodeHalf) {
    // Input 1.0 at scale 0.01 is 100 cd/m², for which pqEncode gives about 0.508.
    EXPECT_NEAR(transferSample({Kind::PqInverse, 0.01f}, 1.0f), 0.508, 0.001);
}

}  // namespace
