/*
 * Evaluates transfer curves on float samples and builds the constants for the BT.1886 ones. The
 * builders turn white and black luminance into a TransferOp once, in double precision, so that
 * per-sample work is left with a few float operations. Samples go through one switch on the kind,
 * singly or over a row in place.
 */
#include "transfer_curves.h"

#include <algorithm>
#include <cmath>

namespace transfer {
namespace {

// Keeps std::pow away from negative bases, which would give NaN. A NaN input also becomes 0,
// because the comparison inside std::max fails.
float positive(float x) { return std::max(0.0f, x); }

}  // namespace

float transferSample(const TransferOp& op, float x) {
    switch (op.kind) {
    case Kind::Identity:
        return x;
    case Kind::Power:
        return x > 0.0f ? std::pow(x, op.p1) : 0.0f;
    case Kind::St170Inverse: {
        const float v = positive(x);
        // The linear part covers small signals: 0.045 gives 0.01, while 1.0 takes the power branch
        // and gives 1.0.
        return v < 0.0812f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 1.0f / 0.45f);
    }
    case Kind::Bt1886Display:
        return op.p1 * std::pow(positive(x + op.p2), 2.4f);
    case Kind::Bt1886AppendixDisplay: {
        const float v = positive(x + op.p2);
        // The branch tests x before the black lift p2 is added, matching the join at 0.35 for
        // which p3 is computed.
        return x < 0.35f ? op.p3 * v * v * v : op.p1 * std::pow(v, 2.6f);
    }
    case Kind::SrgbDisplay: {
        const float v = positive(x);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
    case Kind::Bt1886Inverse:
        return std::pow(positive(x) * op.p1, 1.0f / 2.4f) - op.p2;
    case Kind::Bt2020Camera: {
        const float v = positive(x);
        return v < 0.01805397f ? 4.5f * v : 1.0992968f * std::pow(v, 0.45f) - 0.0992968f;
    }
    case Kind::SrgbInverse: {
        const float v = positive(x);
        return v > 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : 12.92f * v;
    }
    case Kind::PqInverse: {
        const float ym = std::pow(positive(x * op.p1), 0.1593017578125f);
        // When x * p1 is 1, ym is 1, the fraction vanishes and the result is exactly 1.
        return std::pow(1.0f + 0.1640625f * (ym - 1.0f) / (1.0f + 18.6875f * ym), 78.84375f);
    }
    case Kind::HlgOetf: {
        const float e = positive(x * op.p1);
        // At e = 1/12 the square root gives sqrt(0.25) = 0.5, where the logarithmic part takes
        // over.
        return e > 1.0f / 12.0f ? kHlgA * std::log(12.0f * e - kHlgB) + kHlgC : std::sqrt(3.0f * e);
    }
    }
    return x;
}

void applyTransferScalar(const TransferOp& op, float* row, int count) {
    if (op.kind == Kind::Identity) return;
    for (int i = 0; i < count; ++i) row[i] = transferSample(op, row[i]);
}

namespace {

// W − B and B of BT.1886 Annex 1 in signal units.
struct Bt1886Levels {
    double span, black;
};

// lw must exceed lb, because the callers divide by the span or by a power of it. With lw = 1 and
// lb = 0 the span is 1 and black is 0.
Bt1886Levels levels(double lw, double lb) {
    const double w = std::pow(lw, 1.0 / 2.4);
    const double b = std::pow(lb, 1.0 / 2.4);
    return {w - b, b};
}

}  // namespace

// With these constants a signal of 1 gives lw and a signal of 0 gives lb.
TransferOp bt1886Display(double lw, double lb) {
    const Bt1886Levels l = levels(lw, lb);
    return {Kind::Bt1886Display, static_cast<float>(std::pow(l.span, 2.4)), static_cast<float>(l.black / l.span)};
}

TransferOp bt1886AppendixDisplay(double lw, double lb) {
    const double p1 = lw / std::pow(1.0 + lb, 2.6);
    return {Kind::Bt1886AppendixDisplay, static_cast<float>(p1), static_cast<float>(lb),
            static_cast<float>(p1 * std::pow(0.35 + lb, -0.4))};
}

// Stores the reciprocal of the display gain, so the sample code multiplies instead of dividing,
// and the same offset, which is subtracted there.
TransferOp bt1886Inverse(double lw, double lb) {
    const Bt1886Levels l = levels(lw, lb);
    return {Kind::Bt1886Inverse, static_cast<float>(1.0 / std::pow(l.span, 2.4)),
            static_cast<float>(l.black / l.span)};
}

}  // namespace transfer
