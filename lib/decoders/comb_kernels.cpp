#include "base/simd.h"
#include "decoders/comb_kernels.h"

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
inline double similarity(const double* current, const double* other, int32_t h, double range) {
    const double difference = std::fabs(std::fabs(current[h]) - std::fabs(other[h])) +
                              std::fabs(std::fabs(current[h - 1]) - std::fabs(other[h - 1])) -
                              0.1 * (std::fabs(current[h]) + std::fabs(other[h - 1]));
    return std::min(std::max(1.0 - difference / range, 0.0), 1.0);
}

}  // namespace

// Two passes: with the clamps of the weights in the same loop as the decisions, the compiler
// turns them into branches and gives up vectorising.
TSR_ROW_KERNEL
void split2DRow(const double* previous, const double* current, const double* next, double* chroma,
                int32_t start, int32_t end, double irescale, double* kpScratch, double* knScratch) {
    const double range = 45.0 * irescale;
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        kpScratch[h] = similarity(current, previous, h, range);
        knScratch[h] = similarity(current, next, h, range);
    }
    for (int32_t h = start; h < end; ++h) {
        const double kpIn = kpScratch[h];
        const double knIn = knScratch[h];
        // One clearly better neighbour is used alone.
        const bool nextOnly = knIn > 3.0 * kpIn;
        const bool previousOnly = !nextOnly & (kpIn > 3.0 * knIn);
        const double kpOne = nextOnly ? 0.0 : kpIn;
        const double knOne = previousOnly ? 0.0 : knIn;
        const double sum = kpOne + knOne;
        const bool any = sum > 0.0;
        // Neither looks alike: still comb when the two neighbours agree with each other.
        const bool neighboursAgree =
            std::fabs(std::fabs(previous[h]) - std::fabs(next[h])) - std::fabs((next[h] + previous[h]) * 0.2) <= 0.0;
        const double fallback = neighboursAgree ? 1.0 : 0.0;
        // Written as a sum rather than a choice, so that the division needs no branch; without
        // any weight the scale is 2 / 2.
        const double denominator = sum + (any ? 0.0 : 2.0);
        const double scale = std::max(2.0 / denominator, 1.0);
        const double kp = any ? kpOne : fallback;
        const double kn = any ? knOne : fallback;
        chroma[h] = ((current[h] - previous[h]) * kp * scale + (current[h] - next[h]) * kn * scale) / 4.0;
    }
}

TSR_ROW_KERNEL
void candidatePenaltyRow(const uint16_t* rawRef, const double* chromaRef, const uint16_t* rawCand,
                         const double* chromaCand, int32_t start, int32_t end, double yScale, double iqScale,
                         double adjustment, double* lumaDiff, double* chromaSum, double* penalty) {
#pragma omp simd
    for (int32_t x = start - 1; x < end + 1; ++x) {
        const double lumaRef = static_cast<double>(rawRef[x]) - chromaRef[x];
        const double lumaCand = static_cast<double>(rawCand[x]) - chromaCand[x];
        lumaDiff[x] = std::fabs(lumaRef - lumaCand);
        chromaSum[x] = std::fabs(chromaRef[x] + chromaCand[x]);
    }
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        const double yPenalty = (lumaDiff[h - 1] + lumaDiff[h] + lumaDiff[h + 1]) * yScale;
        const double iqPenalty = (0.5 * chromaSum[h - 1] + chromaSum[h] + 0.5 * chromaSum[h + 1]) * iqScale;
        penalty[h] = yPenalty + iqPenalty + adjustment;
    }
}

TSR_ROW_KERNEL
void keepBetterCandidate(const double* penalty, double* bestPenalty, int8_t* bestIndex, int8_t index,
                         int32_t start, int32_t end) {
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        const bool better = penalty[h] < bestPenalty[h];
        bestPenalty[h] = better ? penalty[h] : bestPenalty[h];
        bestIndex[h] = better ? index : bestIndex[h];
    }
}

TSR_ROW_KERNEL
void demodulateRow(const double* chroma, const double* carriesI, const double* carriesQ, double sign, double* u,
                   double* v, int32_t start, int32_t end) {
    // A sample carrying I follows one carrying Q and the other way round, so the held component
    // is always the one of the sample before.
#pragma omp simd
    for (int32_t h = start; h < end; ++h) {
        u[h] = sign * (carriesI[h] * chroma[h] + carriesQ[h] * chroma[h - 1]);
        v[h] = sign * (carriesQ[h] * chroma[h] - carriesI[h] * chroma[h - 1]);
    }
}

TSR_ROW_KERNEL
void demodulateLockedRow(const uint16_t* raw, const double* chroma, const double* carriesI, const double* carriesQ,
                         double bs, double bc, double* __restrict y, double* __restrict u, double* __restrict v,
                         int32_t start, int32_t end) {
    constexpr double kCos33 = 0.838670567945424;
    constexpr double kSin33 = 0.5446390350150271;
    if (start >= end) return;
    // Nothing is demodulated into the first sample.
    u[start] = 0.0;
    v[start] = 0.0;
#pragma omp simd
    for (int32_t h = start; h < end - 1; ++h) {
        const double w = chroma[h] * carriesQ[h];
        const double a = chroma[h] * carriesI[h];
        const double b = 2.0 * w * bc - 2.0 * a * bs;
        const double wq = 2.0 * w * bs + 2.0 * a * bc;
        u[h + 1] = kCos33 * b + kSin33 * wq;
        v[h + 1] = kSin33 * b - kCos33 * wq;
    }
#pragma omp simd
    for (int32_t h = start; h < end; ++h) y[h] = static_cast<double>(raw[h]) - chroma[h];
}

TSR_ROW_KERNEL
void remodulateSubtractRow(const double* carriesI, const double* carriesQ, double sign, const double* u,
                           const double* v, double* luma, int32_t start, int32_t end) {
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
