#pragma once
#include <cstdint>

// The fixed-size passes of the 4 x 16 x 16 tile transform, over a group of tiles side by side
// ("lanes", fastest in every layout) so that each pass is one vectorisable loop over many
// independent transforms. Single precision: twice the lanes per vector; the model sees floats
// anyway, and the rounding stays far below a sample code. A tile is packed as
// [slice d][its 8 rows m][16 samples n]; slices 0 and 2 carry the first field, 1 and 3 the second.
// Complex values are kept as separate real and imaginary arrays. Layouts (lanes innermost):
//   rows      [n 16][m 8][g 4]   g: slice sums and differences 0+2, 0-2, 1+3, 1-3 (real)
//   columns   [m 8][c 9][g 4]    after the real transform along the samples (frequencies 0..8)
//   spectrum  [j 8][c 9][k 4]    after the transform along the packed rows, folded over depth:
//                                P_k, the bins (k, j) and, up to sign, (k + 2, j + 8); see the .cpp
//   gains     [k 4][r 16][c 16]  the model's gains, in its order
//   slices    [d 4][j 8][c 9]    the gained spectrum folded back onto each slice's packed rows
// Tiles, magnitudes, the model's gains and results are also held per lane, one after another.
namespace tsr::decoders::nntransform3d::kernels {

using Real = float;
inline constexpr int kLanes = 8;
inline constexpr int kRowsSize = 16 * 8 * 4 * kLanes;
inline constexpr int kColumnsSize = 8 * 9 * 4 * kLanes;
inline constexpr int kTileSize = 4 * 8 * 16;         // a packed tile
inline constexpr int kBinsPerTile = 4 * 16 * 16;     // the model's gains of one tile
inline constexpr int kMagnitudesPerTile = 2 * 4 * 8 * 9;
inline constexpr int kSamplesSize = 16 * 8 * 4 * kLanes;

// A packed tile from its 32 rows (`raw`[d * 8 + m] at the tile's first sample, null where the row
// lies outside the active rows), samples [begin, end) of each: (sample - mean) x window, where
// the mean is that of every sample taken; zero elsewhere. False when no sample is taken.
bool gatherTile(const uint16_t* const raw[32], const double* windows, int begin, int end, Real* tile);
// The reverse for a packed result: `sums`[d * 8 + m][c] += window x value / 1024 over [begin, end)
// (rows whose pointer is null are left out).
void scatterTile(const Real* result, const double* windows, int begin, int end, double* const sums[32]);

// Per-lane tiles ([lane][slice][m][n]) to rows, with the slice sums and differences.
void packTiles(const Real* tiles, Real* rows);

// Rows to columns: the 16-point DFT of every real row, half spectrum.
void forwardRows(const Real* rows, Real* re, Real* im);
// Columns to the spectrum: the 8-point DFT along the packed rows, the field's row offset (`parity`:
// the tile row parity of slices 0 and 2) and the depth. `re`, `im` in, the spectrum out.
void forwardColumns(const Real* re, const Real* im, int parity, Real* outRe, Real* outIm);
// |P| of every spectrum value, divided by `scale` unless it is 1, per lane ([lane][288 + 288]):
// [k][j][c], then the same with c reversed.
void magnitudes(const Real* re, const Real* im, double scale, Real* out);
// Per-lane gains ([lane][1024], the model's order) interleaved by lane.
void interleaveGains(const float* gains, Real* out);
// The gained spectrum folded onto the four slices' packed rows (the inverse along depth and rows).
// Only the real part of the inverse is wanted, which is the inverse under the gains' even part
// (g[k] + g[-k]) / 2: that spectrum stays conjugate-symmetric, so the half spectrum suffices.
void foldInverse(const Real* re, const Real* im, const Real* gains, int parity, Real* outRe,
                 Real* outIm);
// Slices firstSlice..3 to per-lane packed results ([lane][slice][m][n]): the inverse 8-point DFT
// along the rows, then the real 16-point inverse along the samples (imaginary parts of
// frequencies 0 and 8 ignored). `columnsRe`, `columnsIm` (kColumnsSize) and `samples`
// (kSamplesSize) are scratch.
void inverseToResult(const Real* re, const Real* im, int firstSlice, Real* columnsRe, Real* columnsIm,
                     Real* samples, Real* results);

}  // namespace tsr::decoders::nntransform3d::kernels
