#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

inline constexpr int kSumLanes = 8;

// Sums term(i) for i in [begin, end) in a fixed order: term i goes to lane (i - begin) mod 8,
// and the lanes are added last in lane order. The lanes are independent chains, which vectorise
// and overlap; the order depends on neither the vector width nor the thread count.
template <typename Index, typename Term>
[[gnu::always_inline]] inline double orderedSum(Index begin, Index end, const Term& term) {
    double lanes[kSumLanes] = {};
    Index i = begin;
    for (; end - i >= Index{kSumLanes}; i += kSumLanes) {
#pragma omp simd
        for (int j = 0; j < kSumLanes; ++j) lanes[j] += term(i + j);
    }
    for (int j = 0; i < end; ++i, ++j) lanes[j] += term(i);
    double sum = 0.0;
    for (const double lane : lanes) sum += lane;
    return sum;
}

// Sums blockSum(begin, end) over fixed blocks of [0, n), computed in parallel and added in block
// order: the result is the same for any thread count.
template <typename BlockSum>
double SumOverBlocks(size_t n, BlockSum blockSum) {
    const size_t blocks = (n + kReductionBlock - 1) / kReductionBlock;
    if (blocks <= 1) return blockSum(size_t{0}, n);
    std::vector<double> partial(blocks);
#pragma omp parallel for schedule(static)
    for (size_t b = 0; b < blocks; ++b) partial[b] = blockSum(b * kReductionBlock, std::min(n, (b + 1) * kReductionBlock));
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

// Sums term(i) over [0, n) in double precision, deterministically for any thread count.
template <typename Term>
double deterministicSum(size_t n, Term term) {
    return SumOverBlocks(n, [&term](size_t begin, size_t end) { return orderedSum(begin, end, term); });
}

// Sums rowSum(y) over rows [0, rows), computed in parallel and added in row order: the result is
// the same for any thread count.
template <typename RowSum>
double SumOverRows(int32_t rows, RowSum rowSum) {
    std::vector<double> partial(rows);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < rows; ++y) partial[y] = rowSum(y);
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace zel
