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

}  // namespace tsr::decoders::comb::kernels
