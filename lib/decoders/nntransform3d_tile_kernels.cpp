#include "decoders/nntransform3d_tile_kernels.h"

#include <cmath>
#include <cstring>

#include "base/simd.h"

// The tile's full spectrum is X[k][r][c] over depth k, tile row r and sample frequency c. Slices
// 0 and 2 sit on tile rows 2m + q (q = `parity`), 1 and 3 on rows 2m + 1 - q, so along the rows
// a slice's 16-point DFT is its 8-point DFT S[j] (j = r mod 8) turned by w^(r q_d),
// w = e^(-2 pi i / 16). With the slice sums and differences A, B (0 +- 2) and E, F (1 +- 3) and
// G' = G w^(j q), H' = H w^(j (1 - q)):
//   X[k][j]     = P_k          P_0 = A' + E', P_2 = A' - E', P_1 = B' - i F', P_3 = B' + i F'
//   X[k][j + 8] = s P_(k+2)    s = -1 when q = 1, else 1
// so 4 x 8 x 9 values P hold the whole spectrum.
namespace tsr::decoders::nntransform3d::kernels {

namespace {

// Helpers are inlined into the kernels, so that each build of a kernel has them in its own code.
#define TSR_LANES_INLINE [[gnu::always_inline]] inline

constexpr int kColumnBatch = 9 * 4 * kLanes;  // one (c, g or k or d, lane) run
constexpr int kRowBatch = 8 * 4 * kLanes;     // one (m, g or d, lane) run

// cos and sin of 2 pi k / 16, k = 0..8.
constexpr Real kC1 = 0.92387953251128675613f, kC2 = 0.70710678118654752440f, kC3 = 0.38268343236508977173f;
constexpr Real kCos16[9] = {1.0f, kC1, kC2, kC3, 0.0f, -kC3, -kC2, -kC1, -1.0f};
constexpr Real kSin16[9] = {0.0f, kC3, kC2, kC1, 1.0f, kC1, kC2, kC3, 0.0f};

// The lanes of one position, computed as one (the compiler's vector extension; two halves where
// the processor lacks 32-byte vectors). Never passed or returned alone by value: 32-byte vectors
// change the calling convention between the builds.
using Lanes = Real __attribute__((vector_size(kLanes * sizeof(Real))));

TSR_LANES_INLINE void load(Lanes& v, const Real* from) { std::memcpy(&v, from, sizeof v); }
TSR_LANES_INLINE void store(Real* to, const Lanes& v) { std::memcpy(to, &v, sizeof v); }

struct Cx {
    Lanes re;
    Lanes im;
};
TSR_LANES_INLINE Cx load(const Real* re, const Real* im, int at) {
    Cx v;
    load(v.re, re + at);
    load(v.im, im + at);
    return v;
}
TSR_LANES_INLINE void store(Real* re, Real* im, int at, const Cx& v) {
    store(re + at, v.re);
    store(im + at, v.im);
}
TSR_LANES_INLINE Cx operator+(const Cx& a, const Cx& b) { return {a.re + b.re, a.im + b.im}; }
TSR_LANES_INLINE Cx operator-(const Cx& a, const Cx& b) { return {a.re - b.re, a.im - b.im}; }
TSR_LANES_INLINE Cx scaled(const Cx& a, const Lanes& s) { return {a.re * s, a.im * s}; }
TSR_LANES_INLINE Cx operator*(const Cx& a, Real s) { return {a.re * s, a.im * s}; }
TSR_LANES_INLINE Cx conj(const Cx& a) { return {a.re, -a.im}; }
TSR_LANES_INLINE Cx timesI(const Cx& a) { return {-a.im, a.re}; }
TSR_LANES_INLINE Cx timesMinusI(const Cx& a) { return {a.im, -a.re}; }
// a (c + i s)
TSR_LANES_INLINE Cx turn(const Cx& a, Real c, Real s) { return {a.re * c - a.im * s, a.re * s + a.im * c}; }

// Eight rows of eight from `from` + i * stride, transposed into r (r[j][i] = row i's value j).
// The halves of the rows are loaded already paired (row i with row i + 4, low and high halves
// apart), so that only in-half shuffles remain.
TSR_LANES_INLINE void loadTransposed(Lanes (&r)[kLanes], const Real* from, int stride) {
    static_assert(kLanes == 8);
    using Half = Real __attribute__((vector_size(kLanes / 2 * sizeof(Real))));
    Lanes v[8];
    for (int i = 0; i < 4; ++i)
        for (int part = 0; part < 2; ++part) {
            Half low, high;
            std::memcpy(&low, from + i * stride + 4 * part, sizeof low);
            std::memcpy(&high, from + (i + 4) * stride + 4 * part, sizeof high);
            v[i + 4 * part] = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
        }
    for (int group = 0; group < 8; group += 4) {
        Lanes t[4];
        for (int i = 0; i < 4; i += 2) {
            t[i] = __builtin_shufflevector(v[group + i], v[group + i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[i + 1] = __builtin_shufflevector(v[group + i], v[group + i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int h = 0; h < 2; ++h) {
            r[group + 2 * h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            r[group + 2 * h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
}

// Eight rows of eight: row i from `from` + i * fromStride to `to` + i * toStride, transposed.
TSR_LANES_INLINE void transposeBlock(const Real* from, int fromStride, Real* to, int toStride) {
    Lanes r[kLanes];
    loadTransposed(r, from, fromStride);
    for (int i = 0; i < kLanes; ++i) store(to + i * toStride, r[i]);
}

// In-place 8-point DFT, e^(-2 pi i kn / 8) forward and e^(+...) inverse, unnormalised.
template <bool Inverse>
TSR_LANES_INLINE void dft8(Cx (&x)[8]) {
    const auto quarter = [](const Cx& a) { return Inverse ? timesI(a) : timesMinusI(a); };
    constexpr Real h = kC2;
    constexpr Real s = Inverse ? h : -h;
    const Cx a0 = x[0] + x[4], a1 = x[0] - x[4], a2 = x[2] + x[6], a3 = x[2] - x[6];
    const Cx a4 = x[1] + x[5], a5 = x[1] - x[5], a6 = x[3] + x[7], a7 = x[3] - x[7];
    const Cx e0 = a0 + a2, e2 = a0 - a2, e1 = a1 + quarter(a3), e3 = a1 - quarter(a3);
    const Cx o0 = a4 + a6, o2 = a4 - a6, o1 = a5 + quarter(a7), o3 = a5 - quarter(a7);
    const Cx t1 = turn(o1, h, s), t2 = quarter(o2), t3 = turn(o3, -h, s);
    x[0] = e0 + o0;
    x[4] = e0 - o0;
    x[1] = e1 + t1;
    x[5] = e1 - t1;
    x[2] = e2 + t2;
    x[6] = e2 - t2;
    x[3] = e3 + t3;
    x[7] = e3 - t3;
}

// 8-point DFTs along the element index, element e of run position b at e * stride + b.
template <bool Inverse>
TSR_LANES_INLINE void dft8Columns(const Real* re, const Real* im, Real* outRe, Real* outIm, int stride) {
    for (int b = 0; b < stride; b += kLanes) {
        Cx x[8];
        for (int e = 0; e < 8; ++e) x[e] = load(re, im, e * stride + b);
        dft8<Inverse>(x);
        for (int e = 0; e < 8; ++e) store(outRe, outIm, e * stride + b, x[e]);
    }
}

template <int Parity>
TSR_LANES_INLINE void combineDepth(const Real* re, const Real* im, Real* outRe, Real* outIm) {
    for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 9; ++c) {
            const int at = (j * 9 + c) * 4 * kLanes;
            Cx g[4];
            for (int i = 0; i < 4; ++i) g[i] = load(re, im, at + i * kLanes);
            // w^j on the slices of the odd tile rows
            for (int i = Parity ? 0 : 2; i < (Parity ? 2 : 4); ++i) g[i] = turn(g[i], kCos16[j], -kSin16[j]);
            store(outRe, outIm, at, g[0] + g[2]);
            store(outRe, outIm, at + kLanes, g[1] + timesMinusI(g[3]));
            store(outRe, outIm, at + 2 * kLanes, g[0] - g[2]);
            store(outRe, outIm, at + 3 * kLanes, g[1] + timesI(g[3]));
        }
}

template <int Parity>
TSR_LANES_INLINE void fold(const Real* re, const Real* im, const Real* gains, Real* outRe, Real* outIm) {
    constexpr Real sign = Parity ? -0.5f : 0.5f;  // with the halving of the even part
    // The gain of bin (k, r, c), and of (-k, -r, -c).
    const auto gainAt = [gains](int k, int r, int c) { return gains + ((k * 16 + r) * 16 + c) * kLanes; };
    const auto oppositeAt = [gains](int k, int r, int c) {
        return gains + ((((4 - k) & 3) * 16 + ((16 - r) & 15)) * 16 + ((16 - c) & 15)) * kLanes;
    };
    for (int j = 0; j < 8; ++j)
        for (int c = 0; c < 9; ++c) {
            const int at = (j * 9 + c) * 4 * kLanes;
            Cx p[4];
            for (int k = 0; k < 4; ++k) p[k] = load(re, im, at + k * kLanes);
            Cx v[2][4];
            for (int h = 0; h < 2; ++h) {
                Cx y[4];
                for (int k = 0; k < 4; ++k) {
                    Lanes own, opposite;
                    load(own, gainAt(k, j + 8 * h, c));
                    load(opposite, oppositeAt(k, j + 8 * h, c));
                    const Lanes even = h == 0 ? (own + opposite) * 0.5f : (own + opposite) * sign;
                    y[k] = scaled(p[h == 0 ? k : (k + 2) & 3], even);
                }
                // inverse 4-point DFT along depth: slice d gets the sum over k of i^(kd) y[k]
                const Cx even = y[0] + y[2], odd = y[1] + y[3];
                const Cx evenD = y[0] - y[2], oddD = timesI(y[1] - y[3]);
                v[h][0] = even + odd;
                v[h][1] = evenD + oddD;
                v[h][2] = even - odd;
                v[h][3] = evenD - oddD;
            }
            for (int d = 0; d < 4; ++d) {
                // Tile rows j and j + 8 meet on a slice's packed row frequency j, turned back by
                // w^(-j q_d) on the odd tile rows.
                const bool odd = ((d & 1) ^ Parity) != 0;
                store(outRe, outIm, ((d * 8 + j) * 9 + c) * kLanes,
                      odd ? turn(v[0][d] - v[1][d], kCos16[j], kSin16[j]) : v[0][d] + v[1][d]);
            }
        }
}

}  // namespace

namespace {

// The row loops for any part of a row, and for whole rows (most tiles) with fixed bounds.
template <bool Whole>
TSR_LANES_INLINE bool gather(const uint16_t* const raw[32], const double* windows, int begin, int end, Real* tile) {
    if constexpr (Whole) {
        begin = 0;
        end = 16;
    }
    // Whole samples: their sum is exact in any order (kept per column, which vectorises).
    uint32_t columns[16] = {};
    int rows = 0;
    for (int i = 0; i < 32; ++i) {
        if (!raw[i]) continue;
        const uint16_t* __restrict from = raw[i];
#pragma omp simd
        for (int c = 0; c < 16; ++c) columns[c] += c >= begin && c < end ? from[c] : 0u;
        ++rows;
    }
    if (rows == 0 || end <= begin) return false;
    uint32_t sum = 0;
    for (int c = 0; c < 16; ++c) sum += columns[c];
    const double mean = static_cast<double>(sum) / static_cast<double>(rows * (end - begin));
    for (int i = 0; i < 32; ++i) {
        Real* __restrict out = tile + i * 16;
        const double* __restrict w = windows + i * 16;
        if (!raw[i]) {
            for (int c = 0; c < 16; ++c) out[c] = 0;
        } else if constexpr (Whole) {
#pragma omp simd
            for (int c = 0; c < 16; ++c) out[c] = static_cast<Real>((raw[i][c] - mean) * w[c]);
        } else {
#pragma omp simd
            for (int c = 0; c < 16; ++c)
                out[c] = c >= begin && c < end ? static_cast<Real>((raw[i][c] - mean) * w[c]) : Real{0};
        }
    }
    return true;
}

template <bool Whole>
TSR_LANES_INLINE void scatter(const Real* result, const double* windows, int begin, int end,
                              double* const sums[32]) {
    if constexpr (Whole) {
        begin = 0;
        end = 16;
    }
    for (int i = 0; i < 32; ++i) {
        if (!sums[i]) continue;
        const Real* __restrict value = result + i * 16;
        const double* __restrict w = windows + i * 16;
        double* __restrict out = sums[i];
#pragma omp simd
        for (int c = begin; c < end; ++c) out[c] += w[c] * value[c] * (1.0 / 1024);
    }
}

}  // namespace

TSR_ROW_KERNEL
bool gatherTile(const uint16_t* const raw[32], const double* windows, int begin, int end, Real* tile) {
    return begin == 0 && end == 16 ? gather<true>(raw, windows, begin, end, tile)
                                   : gather<false>(raw, windows, begin, end, tile);
}

TSR_ROW_KERNEL
void scatterTile(const Real* result, const double* windows, int begin, int end, double* const sums[32]) {
    if (begin == 0 && end == 16)
        scatter<true>(result, windows, begin, end, sums);
    else
        scatter<false>(result, windows, begin, end, sums);
}

TSR_ROW_KERNEL
void packTiles(const Real* tiles, Real* rows) {
    constexpr int slice = 8 * 16;
    for (int m = 0; m < 8; ++m)
        for (int half = 0; half < 16; half += 8) {
            Lanes v[4][kLanes];  // [slice][sample] across the lanes
            for (int d = 0; d < 4; ++d) {
                loadTransposed(v[d], tiles + d * slice + m * 16 + half, kTileSize);
            }
            for (int n = 0; n < 8; ++n) {
                Real* out = rows + ((half + n) * 8 + m) * 4 * kLanes;
                store(out, v[0][n] + v[2][n]);
                store(out + kLanes, v[0][n] - v[2][n]);
                store(out + 2 * kLanes, v[1][n] + v[3][n]);
                store(out + 3 * kLanes, v[1][n] - v[3][n]);
            }
        }
}

TSR_ROW_KERNEL
void forwardRows(const Real* rows, Real* re, Real* im) {
    constexpr int run = 4 * kLanes;
    for (int b = 0; b < kRowBatch; b += kLanes) {
        // Samples 2n and 2n + 1 as one complex sequence, then split into the real DFT.
        Cx z[8];
        for (int n = 0; n < 8; ++n) z[n] = load(rows + 2 * n * kRowBatch, rows + (2 * n + 1) * kRowBatch, b);
        dft8<false>(z);
        // X[k] = Fe + w^k Fo with Fe = (Z[k] + Z*[8 - k]) / 2, Fo = -i (Z[k] - Z*[8 - k]) / 2, and
        // X[8 - k] = (Fe - w^k Fo)*; frequencies 0, 4 and 8 apart.
        const int m = b / run, q = b % run;
        const auto out = [&](int k, const Cx& x) { store(re, im, (m * 9 + k) * run + q, x); };
        out(0, {z[0].re + z[0].im, Lanes{}});
        out(8, {z[0].re - z[0].im, Lanes{}});
        out(4, conj(z[4]));
        for (int k = 1; k < 4; ++k) {
            const Cx zc = conj(z[8 - k]);
            const Cx even = (z[k] + zc) * 0.5f;
            const Cx turned = turn(timesMinusI(z[k] - zc) * 0.5f, kCos16[k], -kSin16[k]);
            out(k, even + turned);
            out(8 - k, conj(even - turned));
        }
    }
}

TSR_ROW_KERNEL
void forwardColumns(const Real* re, const Real* im, int parity, Real* outRe, Real* outIm) {
    Real rowRe[kColumnsSize], rowIm[kColumnsSize];
    dft8Columns<false>(re, im, rowRe, rowIm, kColumnBatch);
    if (parity)
        combineDepth<1>(rowRe, rowIm, outRe, outIm);
    else
        combineDepth<0>(rowRe, rowIm, outRe, outIm);
}

TSR_ROW_KERNEL
void magnitudes(const Real* re, const Real* im, double scale, Real* out) {
    // Lane-interleaved first, [k][j][c] forwards then backwards along c; then one row per lane.
    constexpr int count = 4 * 8 * 9;
    Real interleaved[2 * count * kLanes];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            for (int c = 0; c < 9; ++c) {
                const Cx p = load(re, im, ((j * 9 + c) * 4 + k) * kLanes);
                Lanes m = p.re * p.re + p.im * p.im;
                for (int l = 0; l < kLanes; ++l) m[l] = std::sqrt(m[l]);
                // In double, as the option may lie outside the range of floats.
                if (scale != 1.0)
                    for (int l = 0; l < kLanes; ++l) m[l] = static_cast<Real>(m[l] / scale);
                store(interleaved + ((k * 8 + j) * 9 + c) * kLanes, m);
                store(interleaved + (count + (k * 8 + j) * 9 + 8 - c) * kLanes, m);
            }
    for (int at = 0; at < 2 * count; at += kLanes)
        transposeBlock(interleaved + at * kLanes, kLanes, out + at, 2 * count);
}

TSR_ROW_KERNEL
void interleaveGains(const float* gains, Real* out) {
    for (int at = 0; at < kBinsPerTile; at += kLanes) transposeBlock(gains + at, kBinsPerTile, out + at * kLanes, kLanes);
}

TSR_ROW_KERNEL
void foldInverse(const Real* re, const Real* im, const Real* gains, int parity, Real* outRe,
                 Real* outIm) {
    if (parity)
        fold<1>(re, im, gains, outRe, outIm);
    else
        fold<0>(re, im, gains, outRe, outIm);
}

TSR_ROW_KERNEL
void inverseToResult(const Real* re, const Real* im, int firstSlice, Real* columnsRe, Real* columnsIm,
                     Real* samples, Real* results) {
    constexpr int slice = 8 * 9 * kLanes;
    for (int d = firstSlice; d < 4; ++d)  // now [d][m][c]
        dft8Columns<true>(re + d * slice, im + d * slice, columnsRe + d * slice, columnsIm + d * slice, 9 * kLanes);
    // The real inverse along the samples: Z[k] = Fe + i Fo with Fe = X[k] + X*[8 - k] and
    // Fo = (X[k] - X*[8 - k]) w^-k, then Z[8 - k] = Fe* + i Fo* (frequencies 0 and 8 real); the
    // 8-point inverse DFT of Z gives samples 2n (real parts) and 2n + 1 (imaginary parts), written
    // as [n][d][m].
    for (int d = firstSlice; d < 4; ++d)
        for (int m = 0; m < 8; ++m) {
            Cx x[9];
            for (int c = 0; c < 9; ++c) x[c] = load(columnsRe, columnsIm, ((d * 8 + m) * 9 + c) * kLanes);
            Cx z[8];
            z[0] = {x[0].re + x[8].re, x[0].re - x[8].re};
            z[4] = conj(x[4]) * 2.0f;
            for (int k = 1; k < 4; ++k) {
                const Cx xc = conj(x[8 - k]);
                const Cx even = x[k] + xc, odd = turn(x[k] - xc, kCos16[k], kSin16[k]);
                z[k] = even + timesI(odd);
                z[8 - k] = conj(even) + timesI(conj(odd));
            }
            dft8<true>(z);
            const int at = (d * 8 + m) * kLanes;
            for (int e = 0; e < 8; ++e) {
                store(samples + 2 * e * kRowBatch + at, z[e].re);
                store(samples + (2 * e + 1) * kRowBatch + at, z[e].im);
            }
        }
    for (int d = firstSlice; d < 4; ++d)
        for (int m = 0; m < 8; ++m)
            for (int half = 0; half < 16; half += 8)
                transposeBlock(samples + (half * 4 * 8 + d * 8 + m) * kLanes, kRowBatch,
                               results + (d * 8 + m) * 16 + half, kTileSize);
}

}  // namespace tsr::decoders::nntransform3d::kernels
