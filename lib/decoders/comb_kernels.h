#pragma once
#include <cstdint>

// Row kernels of the NTSC comb over samples [start, end) of one frame row. Rows are indexed by
// sample; kernels read a few samples either side of the span, as each notes.
namespace tsr::decoders::comb::kernels {

// 1-D chroma: the sample minus the mean of its neighbours half a cycle away, halved.
// Reads raw[start - 2 .. end + 1].
void split1DRow(const uint16_t* raw, double* chroma, int32_t start, int32_t end);

// 2-D chroma from the 1-D chroma of the row and of the rows a line above and below in the same
// field, each weighted by how alike it looks. Reads the inputs from start - 1; the two scratch
// rows are indexed like the others.
void split2DRow(const double* previous, const double* current, const double* next, double* chroma,
                int32_t start, int32_t end, double irescale, double* kpScratch, double* knScratch);

// Penalty of one 3-D candidate: luma mismatch over three samples times yScale, plus how far the
// 2-D chromas are from cancelling (weights 1/2, 1, 1/2) times iqScale, plus adjustment.
// The candidate rows are already shifted to the candidate sample; all four are read from
// start - 1 to end. lumaDiff and chromaSum are scratch rows of the same indexing.
void candidatePenaltyRow(const uint16_t* rawRef, const double* chromaRef, const uint16_t* rawCand,
                         const double* chromaCand, int32_t start, int32_t end, double yScale, double iqScale,
                         double adjustment, double* lumaDiff, double* chromaSum, double* penalty);

// Where penalty is strictly lower than bestPenalty, candidate `index` becomes the best.
void keepBetterCandidate(const double* penalty, double* bestPenalty, int8_t* bestIndex, int8_t index,
                         int32_t start, int32_t end);

// Sample-and-hold demodulation: a sample gives I = sign * carriesI * chroma where carriesI is not
// 0, Q = sign * carriesQ * chroma where carriesQ is not 0, and holds the other component from the
// sample before (chroma[start - 1] must be 0, as the comb planes are outside the active span).
// Writes I to u and Q to v.
void demodulateRow(const double* chroma, const double* carriesI, const double* carriesQ, double sign, double* u,
                   double* v, int32_t start, int32_t end);

// Demodulation against a line's burst (bs, bc): with w = chroma · carriesQ and a = chroma · carriesI
// (the burst's carrier and the one a quarter cycle on), the colour differences of sample h, turned
// by 33 degrees, go to u and v at h + 1 for h + 1 < end (u and v at start are 0); luma is raw
// minus chroma.
void demodulateLockedRow(const uint16_t* raw, const double* chroma, const double* carriesI, const double* carriesQ,
                         double bs, double bc, double* y, double* u, double* v, int32_t start, int32_t end);

// Subtracts from luma the chroma each sample carried, rebuilt from I and Q.
void remodulateSubtractRow(const double* carriesI, const double* carriesQ, double sign, const double* u,
                           const double* v, double* luma, int32_t start, int32_t end);

// Rotates I (in u) and Q (in v) into U and V: u = gain (Q cos - I sin), v = gain (I cos + Q sin).
void rotateRow(double* u, double* v, double cosTheta, double sinTheta, double gain, int32_t start, int32_t end);

}  // namespace tsr::decoders::comb::kernels
