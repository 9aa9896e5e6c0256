#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/plane.h"

// Inner products and norms accumulated in double precision. Partial sums run over fixed blocks
// and are added in block order, so a result does not depend on the number of threads.
namespace zel {

double SumSq(const FloatPlane& a);
double SumAbs2(const ComplexPlane& a);
double DotReal(const ComplexPlane& a, const ComplexPlane& b);  // Re sum a * conj(b)
double DotRealPlane(const FloatPlane& a, const FloatPlane& b);

inline constexpr size_t kReductionBlock = 8192;

// Sums term(i) over [0, n) in double precision, deterministically for any thread count.

template <typename Term>
double deterministicSum(size_t n, Term term) {
    const size_t blocks = (n + kReductionBlock - 1) / kReductionBlock;
    if (blocks <= 1) {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) sum += term(i);
        return sum;
    }
    std::vector<double> partial(blocks);
#pragma omp parallel for schedule(static)
    for (size_t b = 0; b < blocks; ++b) {
        const size_t end = std::min(n, (b + 1) * kReductionBlock);
        double sum = 0.0;
        for (size_t i = b * kReductionBlock; i < end; ++i) sum += term(i);
        partial[b] = sum;
    }
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace zel
