#include "decoders/comb_kernels.h"

#include "base/simd.h"

#include <algorithm>
#include <cmath>

namespace tsr::decoders::comb::kernels {

// The vectorisable kernels are built for AVX2 as well and picked at load time; both builds do
// the same operations in the same order, so they agree exactly.

TSR_ROW_KERNEL
void split1DRow(const uint16_t* raw, double* chroma, int32_t start, int32_t end) {
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        const double around = (static_cast<double>(raw[h - 2]) + static_cast<double>(raw[h + 2])) / 2.0;
        chroma[h] = (static_cast<double>(raw[h]) - around) / 2.0;
    }
}

namespace {

// How much a neighbouring line's chroma may be trusted: 1 when it looks like the current line's
// (same magnitude at this sample and the previous one), falling to 0 with the difference.
inline double similarity(const double* current, const double* other, int32_t h, double inverseRange) {
    const double difference = std::fabs(std::fabs(current[h]) - std::fabs(other[h])) +
                              std::fabs(std::fabs(current[h - 1]) - std::fabs(other[h - 1])) -
                              0.1 * (std::fabs(current[h]) + std::fabs(other[h - 1]));
    return std::min(std::max(1.0 - difference * inverseRange, 0.0), 1.0);
}

// The 2-D chroma of one sample from the weights of the lines above (kp) and below (kn).
inline double combine2D(double kpIn, double knIn, double previous, double current, double next) {
    // One clearly better neighbour is used alone.
    const bool nextOnly = knIn > 3.0 * kpIn;
    const bool previousOnly = !nextOnly & (kpIn > 3.0 * knIn);
    const double kpOne = nextOnly ? 0.0 : kpIn;
    const double knOne = previousOnly ? 0.0 : knIn;
    const double sum = kpOne + knOne;
    const bool any = sum > 0.0;
    // Neither looks alike: still comb when the two neighbours agree with each other.
    const bool neighboursAgree =
        std::fabs(std::fabs(previous) - std::fabs(next)) - std::fabs((next + previous) * 0.2) <= 0.0;
    const double fallback = neighboursAgree ? 1.0 : 0.0;
    // Without any weight the scale is 2 / 2.
    const double denominator = sum + (any ? 0.0 : 2.0);
    const double scale = std::max(2.0 / denominator, 1.0);
    const double kp = any ? kpOne : fallback;
    const double kn = any ? knOne : fallback;
    return ((current - previous) * kp * scale + (current - next) * kn * scale) / 4.0;
}

using simd::Double4;

// similarity() for four samples: the same operations, the clamps as std::max and std::min make
// them ((a < b) ? b : a and (b < a) ? b : a).
inline void similarity4(const Double4& currentAbs, const Double4& currentLeftAbs, const double* other, int32_t h,
                        double inverseRange, Double4& weight) {
    Double4 otherHere, otherLeft, otherAbs, otherLeftAbs, a, b;
    simd::load4(otherHere, other + h);
    simd::load4(otherLeft, other + h - 1);
    simd::abs4(otherAbs, otherHere);
    simd::abs4(otherLeftAbs, otherLeft);
    simd::abs4(a, currentAbs - otherAbs);
    simd::abs4(b, currentLeftAbs - otherLeftAbs);
    const Double4 difference = a + b - 0.1 * (currentAbs + otherLeftAbs);
    const Double4 unclamped = 1.0 - difference * inverseRange;
    const Double4 zero{};
    const Double4 one = zero + 1.0;
    const Double4 atLeastZero = unclamped < 0.0 ? zero : unclamped;
    weight = 1.0 < atLeastZero ? one : atLeastZero;
}

// combine2D() for four samples.
inline void combine2D4(const Double4& kpIn, const Double4& knIn, const Double4& previous, const Double4& current,
                       const Double4& next, Double4& chroma) {
    const Double4 zero{};
    const Double4 one = zero + 1.0;
    const Double4 two = zero + 2.0;
    const auto nextOnly = knIn > 3.0 * kpIn;
    const auto previousOnly = ~nextOnly & (kpIn > 3.0 * knIn);
    const Double4 kpOne = nextOnly ? zero : kpIn;
    const Double4 knOne = previousOnly ? zero : knIn;
    const Double4 sum = kpOne + knOne;
    const auto any = sum > 0.0;
    Double4 previousAbs, nextAbs, disagreement, together;
    simd::abs4(previousAbs, previous);
    simd::abs4(nextAbs, next);
    simd::abs4(disagreement, previousAbs - nextAbs);
    simd::abs4(together, (next + previous) * 0.2);
    const Double4 fallback = disagreement - together <= 0.0 ? one : zero;
    const Double4 denominator = sum + (any ? zero : two);
    const Double4 ratio = 2.0 / denominator;
    const Double4 scale = ratio < 1.0 ? one : ratio;
    const Double4 kp = any ? kpOne : fallback;
    const Double4 kn = any ? knOne : fallback;
    chroma = ((current - previous) * kp * scale + (current - next) * kn * scale) / 4.0;
}

}  // namespace

// Four samples at a time with explicit selections, in one pass: left to the compiler, the
// clamps and decisions turned into branches.
TSR_ROW_KERNEL
void split2DRow(const double* previous, const double* current, const double* next, double* chroma,
                int32_t start, int32_t end, double irescale) {
    // A multiply instead of two divisions a sample.
    const double inverseRange = 1.0 / (45.0 * irescale);
    int32_t h = start;
    for (; h + 4 <= end; h += 4) {
        Double4 here, left, currentAbs, currentLeftAbs, kp, kn, above, below, result;
        simd::load4(here, current + h);
        simd::load4(left, current + h - 1);
        simd::abs4(currentAbs, here);
        simd::abs4(currentLeftAbs, left);
        similarity4(currentAbs, currentLeftAbs, previous, h, inverseRange, kp);
        similarity4(currentAbs, currentLeftAbs, next, h, inverseRange, kn);
        simd::load4(above, previous + h);
        simd::load4(below, next + h);
        combine2D4(kp, kn, above, here, below, result);
        simd::store4(chroma + h, result);
    }
    for (; h < end; ++h) {
        chroma[h] = combine2D(similarity(current, previous, h, inverseRange),
                              similarity(current, next, h, inverseRange),
                              previous[h], current[h], next[h]);
    }
}

TSR_ROW_KERNEL
void lumaRow(const uint16_t* raw, const double* chroma, int32_t from, int32_t to, double* luma) {
#pragma omp simd
    for (int32_t x = from; x < to; ++x) luma[x] = static_cast<double>(raw[x]) - chroma[x];
}

TSR_ROW_KERNEL
void candidateTermsRow(const double* lumaRef, const double* chromaRef, const uint16_t* rawCand,
                       const double* chromaCand, int32_t from, int32_t to, double* __restrict lumaDiff,
                       double* __restrict chromaSum) {
#pragma omp simd
    for (int32_t x = from; x < to; ++x) {
        const double lumaCand = static_cast<double>(rawCand[x]) - chromaCand[x];
        lumaDiff[x] = std::fabs(lumaRef[x] - lumaCand);
        chromaSum[x] = std::fabs(chromaRef[x] + chromaCand[x]);
    }
}

namespace {

// One candidate's penalty at sample h from its terms at h - 1, h and h + 1, for one sample or for
// four; every build sums them in this order.
template <typename T>
inline void candidatePenalty(const T& ldLeft, const T& ld, const T& ldRight, const T& csLeft, const T& cs,
                             const T& csRight, double yScale, double iqScale, double adjustment, T& penalty) {
    const T yPenalty = (ldLeft + ld + ldRight) * yScale;
    const T iqPenalty = (0.5 * csLeft + cs + 0.5 * csRight) * iqScale;
    penalty = yPenalty + iqPenalty + adjustment;
}

}  // namespace

// Four samples at a time with explicit selections: left to the compiler, the updates became
// masked stores behind a branch that mispredicts.
TSR_ROW_KERNEL
void keepBetterCandidateRow(const double* lumaDiff, const double* chromaSum, double yScale, double iqScale,
                            double adjustment, double index, double* bestPenalty, double* bestIndex, int32_t start,
                            int32_t end) {
    using simd::Double4;
    using simd::load4;
    const Double4 indices = Double4{} + index;
    int32_t h = start;
    for (; h + 4 <= end; h += 4) {
        Double4 ldLeft, ld, ldRight, csLeft, cs, csRight, penalty, oldPenalty, oldIndex;
        load4(ldLeft, lumaDiff + h - 1);
        load4(ld, lumaDiff + h);
        load4(ldRight, lumaDiff + h + 1);
        load4(csLeft, chromaSum + h - 1);
        load4(cs, chromaSum + h);
        load4(csRight, chromaSum + h + 1);
        candidatePenalty(ldLeft, ld, ldRight, csLeft, cs, csRight, yScale, iqScale, adjustment, penalty);
        load4(oldPenalty, bestPenalty + h);
        load4(oldIndex, bestIndex + h);
        const auto better = penalty < oldPenalty;
        simd::store4(bestPenalty + h, better ? penalty : oldPenalty);
        simd::store4(bestIndex + h, better ? indices : oldIndex);
    }
    for (; h < end; ++h) {
        double penalty;
        candidatePenalty(lumaDiff[h - 1], lumaDiff[h], lumaDiff[h + 1], chromaSum[h - 1], chromaSum[h],
                         chromaSum[h + 1], yScale, iqScale, adjustment, penalty);
        if (penalty < bestPenalty[h]) {
            bestPenalty[h] = penalty;
            bestIndex[h] = index;
        }
    }
}

namespace {

// The 3-D chroma of one sample or of four.
template <typename T>
inline void combine3D(const T& oneD, const T& twoD, const T& index, const T (&candidates)[4], T& threeD) {
    const T sample = index == 4.0 ? candidates[0]
                     : index == 5.0 ? candidates[1]
                     : index == 6.0 ? candidates[2]
                                    : candidates[3];
    threeD = index < 4.0 ? twoD : (oneD - sample) / 2.0;
}

}  // namespace

// Explicit selections again: the compiler's version loads the candidates under masks.
TSR_ROW_KERNEL
void combine3DRow(const double* oneD, const double* twoD, const double* bestIndex,
                  const double* const* otherFieldAndFrames, double* threeD, int32_t start, int32_t end) {
    using simd::Double4;
    using simd::load4;
    const double* const rows[4] = {otherFieldAndFrames[0], otherFieldAndFrames[1], otherFieldAndFrames[2],
                                   otherFieldAndFrames[3]};
    int32_t h = start;
    for (; h + 4 <= end; h += 4) {
        Double4 one, two, index, candidates[4], result;
        load4(one, oneD + h);
        load4(two, twoD + h);
        load4(index, bestIndex + h);
        load4(candidates[0], rows[0] + h);
        load4(candidates[1], rows[1] + h);
        load4(candidates[2], rows[2] + h);
        load4(candidates[3], rows[3] + h);
        combine3D(one, two, index, candidates, result);
        simd::store4(threeD + h, result);
    }
    for (; h < end; ++h) {
        const double candidates[4] = {rows[0][h], rows[1][h], rows[2][h], rows[3][h]};
        combine3D(oneD[h], twoD[h], bestIndex[h], candidates, threeD[h]);
    }
}

TSR_ROW_KERNEL
void demodulateRow(const double* chroma, const double* carriesI, const double* carriesQ, double sign, float* u,
                   float* v, int32_t start, int32_t end) {
    // A sample carrying I follows one carrying Q and the other way round, so the held component
    // is always the one of the sample before.
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        u[h] = static_cast<float>(sign * (carriesI[h] * chroma[h] + carriesQ[h] * chroma[h - 1]));
        v[h] = static_cast<float>(sign * (carriesQ[h] * chroma[h] - carriesI[h] * chroma[h - 1]));
    }
}

TSR_ROW_KERNEL
void demodulateLockedRow(const uint16_t* raw, const double* chroma, const double* carriesI, const double* carriesQ,
                         double bs, double bc, double* __restrict y, float* __restrict u, float* __restrict v,
                         int32_t start, int32_t end) {
    constexpr double kCos33 = 0.838670567945424;
    constexpr double kSin33 = 0.5446390350150271;
    if (start >= end) return;
    // Nothing is demodulated into the first sample.
    u[start] = 0.0F;
    v[start] = 0.0F;
    // Turning into the burst's frame and then by 33 degrees is one rotation (and scale) a row.
    const double direct = 2.0 * (kCos33 * bc + kSin33 * bs);
    const double cross = 2.0 * (kSin33 * bc - kCos33 * bs);
#pragma omp simd
    for (int32_t h = start; h < end - 1; ++h) {
        const double w = chroma[h] * carriesQ[h];
        const double a = chroma[h] * carriesI[h];
        u[h + 1] = static_cast<float>(direct * w + cross * a);
        v[h + 1] = static_cast<float>(cross * w - direct * a);
    }
#pragma omp simd
    for (int32_t h = start; h < end; ++h) y[h] = static_cast<double>(raw[h]) - chroma[h];
}

TSR_ROW_KERNEL
void remodulateSubtractRow(const double* carriesI, const double* carriesQ, double sign, const float* u,
                           const float* v, double* luma, int32_t start, int32_t end) {
#pragma omp simd
    for (int32_t h = start; h < end; ++h) luma[h] -= sign * (carriesI[h] * u[h] + carriesQ[h] * v[h]);
}

TSR_ROW_KERNEL
void rotateRow(double* __restrict u, double* __restrict v, double cosTheta, double sinTheta, double gain,
               int32_t start, int32_t end) {
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        const double i = u[h];
        const double q = v[h];
        u[h] = gain * (q * cosTheta - i * sinTheta);
        v[h] = gain * (i * cosTheta + q * sinTheta);
    }
}

}  // namespace tsr::decoders::comb::kernels
