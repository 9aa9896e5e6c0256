#pragma once
#include <cstdint>

// Row kernels of the NTSC comb over samples [start, end) of one frame row. Rows are indexed by
// sample; kernels read a few samples either side of the span, as each notes.
namespace tsr::decoders::comb::kernels {

// 1-D chroma: the sample minus the mean of its neighbours half a cycle away, halved.
// Reads raw[start - 2 .. end + 1].
void split1DRow(const uint16_t* raw, double* chroma, int32_t start, int32_t end);

// 2-D chroma from the 1-D chroma of the row and of the rows a line above and below in the same
// field, each weighted by how alike it looks. Reads the inputs from start - 1.
void split2DRow(const double* previous, const double* current, const double* next, double* chroma,
                int32_t start, int32_t end, double irescale);

// Luma left by the 2-D chroma over samples [from, to): raw - chroma.
void lumaRow(const uint16_t* raw, const double* chroma, int32_t from, int32_t to, double* luma);

// The per-sample terms of a 3-D candidate's penalty over [from, to): how far its luma (raw -
// chroma, both already shifted to the candidate sample) is from lumaRef, and how far the two 2-D
// chromas are from cancelling.
void candidateTermsRow(const double* lumaRef, const double* chromaRef, const uint16_t* rawCand,
                       const double* chromaCand, int32_t from, int32_t to, double* lumaDiff, double* chromaSum);

// The penalty of a candidate from its terms, over three samples each: (lumaDiff summed) · yScale
// + (chromaSum weighted 1/2, 1, 1/2) · iqScale + adjustment. Where it is strictly lower than
// bestPenalty, the candidate becomes the best: its penalty and index are kept. Reads the terms
// from start - 1 to end.
void keepBetterCandidateRow(const double* lumaDiff, const double* chromaSum, double yScale, double iqScale,
                            double adjustment, double index, double* bestPenalty, double* bestIndex, int32_t start,
                            int32_t end);

// 3-D chroma: the 2-D chroma where a candidate of the same field won (index below 4), else half
// the difference of the 1-D chroma and the winner's sample, taken from otherFieldAndFrames[index
// - 4] (the 1-D chroma rows of candidates 4 to 7).
void combine3DRow(const double* oneD, const double* twoD, const double* bestIndex,
                  const double* const* otherFieldAndFrames, double* threeD, int32_t start, int32_t end);

// Sample-and-hold demodulation: a sample gives I = sign * carriesI * chroma where carriesI is not
// 0, Q = sign * carriesQ * chroma where carriesQ is not 0, and holds the other component from the
// sample before (chroma[start - 1] must be 0, as the comb planes are outside the active span).
// Writes I to u and Q to v.
void demodulateRow(const double* chroma, const double* carriesI, const double* carriesQ, double sign, float* u,
                   float* v, int32_t start, int32_t end);

// Demodulation against a line's burst (bs, bc): with w = chroma · carriesQ and a = chroma · carriesI
// (the burst's carrier and the one a quarter cycle on), the colour differences of sample h, turned
// by 33 degrees, go to u and v at h + 1 for h + 1 < end (u and v at start are 0); luma is raw
// minus chroma.
void demodulateLockedRow(const uint16_t* raw, const double* chroma, const double* carriesI, const double* carriesQ,
                         double bs, double bc, double* y, float* u, float* v, int32_t start, int32_t end);

// Subtracts from luma the chroma each sample carried, rebuilt from I and Q.
void remodulateSubtractRow(const double* carriesI, const double* carriesQ, double sign, const float* u,
                           const float* v, double* luma, int32_t start, int32_t end);

// Rotates I (in u) and Q (in v) into U and V: u = gain (Q cos - I sin), v = gain (I cos + Q sin).
void rotateRow(double* u, double* v, double cosTheta, double sinTheta, double gain, int32_t start, int32_t end);

}  // namespace tsr::decoders::comb::kernels
