#include "engine/reductions.h"

namespace zel {

double SumSq(const FloatPlane& a) {
    const float* p = a.data();
    return deterministicSum(a.size(), [p](size_t i) { return static_cast<double>(p[i]) * p[i]; });
}

double SumAbs2(const ComplexPlane& a) {
    const Complex* p = a.data();
    return deterministicSum(a.size(), [p](size_t i) {
        const double re = p[i].real();
        const double im = p[i].imag();
        return re * re + im * im;
    });
}

double DotReal(const ComplexPlane& a, const ComplexPlane& b) {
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
