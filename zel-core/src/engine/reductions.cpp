/*
 * Reduces planes to double-precision sums: each function supplies a per-element term, and the
 * header's block and lane summation fixes the order in which the terms are added.
 */
#include "engine/reductions.h"

#include "base/simd.h"

namespace zel {
namespace {

// |p_i|^2 summed over n interleaved complex values, as built for this processor.
TSR_ROW_KERNEL
double sumAbs2Run(const float* p, size_t n) {
    return orderedSum(size_t{0}, n, [p](size_t i) {
        const double re = p[2 * i];
        const double im = p[2 * i + 1];
        return re * re + im * im;
    });
}

}  // namespace

double SumSq(const FloatPlane& a) {
    const float* p = a.data();
    return deterministicSum(a.size(), [p](size_t i) { return static_cast<double>(p[i]) * p[i]; });
}

double SumAbs2(const ComplexPlane& a) {
    const auto* p = reinterpret_cast<const float*>(a.data());
    // A complex element takes two floats, so the block starting at element 8192 starts at float
    // 16384. The kernel counts from 0 within its block, and lanes are counted from the block's
    // start as well, so the order of addition is that of orderedSum over the block.
    return SumOverBlocks(a.size(), [p](size_t begin, size_t end) { return sumAbs2Run(p + 2 * begin, end - begin); });
}

double DotReal(const ComplexPlane& a, const ComplexPlane& b) {
    // Both planes are indexed by a's size alone.
    ZEL_CHECK(sameShape(a, b));
    const Complex* p = a.data();
    const Complex* q = b.data();
    return deterministicSum(a.size(), [p, q](size_t i) {
        return static_cast<double>(p[i].real()) * q[i].real() + static_cast<double>(p[i].imag()) * q[i].imag();
    });
}

double DotRealPlane(const FloatPlane& a, const FloatPlane& b) {
    ZEL_CHECK(sameShape(a, b));
    const float* p = a.data();
    const float* q = b.data();
    return deterministicSum(a.size(), [p, q](size_t i) { return static_cast<double>(p[i]) * q[i]; });
}

}  // namespace zel
