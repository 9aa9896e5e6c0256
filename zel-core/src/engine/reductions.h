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

// Sums term(i) for i in [begin, end) in index order. The terms are computed a few at a time
// into a buffer, which vectorises, and added one by one, which keeps the order.
template <typename Index, typename Term>
[[gnu::always_inline]] inline double orderedSum(Index begin, Index end, const Term& term) {
    constexpr Index kChunk = 64;
    double terms[kChunk];
    double sum = 0.0;
    for (Index i0 = begin; i0 < end; i0 += kChunk) {
        const Index n = std::min(kChunk, end - i0);
#pragma omp simd
        for (Index i = 0; i < n; ++i) terms[i] = term(i0 + i);
        for (Index i = 0; i < n; ++i) sum += terms[i];
    }
    return sum;
}

// Sums term(i) over [0, n) in double precision, deterministically for any thread count.
template <typename Term>
double deterministicSum(size_t n, Term term) {
    const size_t blocks = (n + kReductionBlock - 1) / kReductionBlock;
    if (blocks <= 1) return orderedSum(size_t{0}, n, term);
    std::vector<double> partial(blocks);
#pragma omp parallel for schedule(static)
    for (size_t b = 0; b < blocks; ++b) partial[b] = orderedSum(b * kReductionBlock, std::min(n, (b + 1) * kReductionBlock), term);
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace zel
