#include "engine/variational_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/simd.h"
#include "engine/reductions.h"

namespace zel {
namespace {

void ensureShape(FloatPlane& plane, const FloatPlane& like) {
    if (!sameShape(plane, like)) plane = FloatPlane(like.height(), like.width(), kNoFill);
}

// Chroma rows as interleaved floats (real, imaginary), which vectorise where complex types do not.
const float* floats(const Complex* row) { return reinterpret_cast<const float*>(row); }
float* floats(Complex* row) { return reinterpret_cast<float*>(row); }

// Runs term(x) for x in [begin, end). Without kSum the terms are discarded and the loop
// vectorises; with it their sum is returned, added in the fixed order of orderedSum (so results
// do not depend on the vector width).
template <bool kSum, typename Term>
[[gnu::always_inline]] inline double rowTerms(int32_t begin, int32_t end, Term term) {
    if constexpr (!kSum) {
#pragma omp simd
        for (int32_t x = begin; x < end; ++x) term(x);
        return 0.0;
    } else {
        return orderedSum(begin, end, term);
    }
}

// One row of weights. A missing row below is passed as the row itself, so its vertical
// differences are 0; the last column's horizontal difference is 0 likewise.
template <bool kEnergy>
[[gnu::always_inline]] inline double weightRow(const float* Y, const float* Yb, const float* C, const float* Cb, int32_t width, const EdgeScales& s,
                 float ax, float ay, float* yx, float* yy, float* cx, float* cy) {
    // Scales as locals: the stores below could otherwise alias them and stop vectorisation.
    const float lambda = s.lambda;
    const float mu = s.mu;
    const float kappa = s.kappa;
    const float lambda2 = lambda * lambda;
    const float mu2 = mu * mu;
    double energy = 0.0;
    auto pixel = [&](int32_t x, float dyx, float dcx) {
        const float dyy = Yb[x] - Y[x];
        const float dcyr = Cb[2 * x] - C[2 * x];
        const float dcyi = Cb[2 * x + 1] - C[2 * x + 1];
        const float dcy = dcyr * dcyr + dcyi * dcyi;
        const float ry = std::sqrt(dyx * dyx + lambda2);
        const float ryy = std::sqrt(dyy * dyy + lambda2);
        const float rcx = std::sqrt(dcx + kappa * dyx * dyx + mu2);
        const float rcy = std::sqrt(dcy + kappa * dyy * dyy + mu2);
        yx[x] = lambda / ry;
        yy[x] = lambda / ryy;
        cx[x] = mu / rcx;
        cy[x] = mu / rcy;
        if constexpr (kEnergy) return 2.0 * lambda * (ry + ryy) + 2.0 * mu * (ax * rcx + ay * rcy);
        return 0.0;
    };
    energy += rowTerms<kEnergy>(0, width - 1, [&](int32_t x) {
        const float dcxr = C[2 * x + 2] - C[2 * x];
        const float dcxi = C[2 * x + 3] - C[2 * x + 1];
        return pixel(x, Y[x + 1] - Y[x], dcxr * dcxr + dcxi * dcxi);
    });
    if (width > 0) energy += pixel(width - 1, 0.0f, 0.0f);
    return energy;
}

// The row kernels as built for this processor (AVX2 where it has it).
TSR_ROW_KERNEL
double weightRowKernel(bool energy, const float* Y, const float* Yb, const float* C, const float* Cb, int32_t width,
                       const EdgeScales& s, float ax, float ay, float* yx, float* yy, float* cx, float* cy) {
    return energy ? weightRow<true>(Y, Yb, C, Cb, width, s, ax, ay, yx, yy, cx, cy)
                  : weightRow<false>(Y, Yb, C, Cb, width, s, ax, ay, yx, yy, cx, cy);
}

}  // namespace

double ComputeSpatialWeights(const FloatPlane& luma, const ComplexPlane& chroma, const EdgeScales& s,
                             SpatialWeights& w, bool energy) {
    const int32_t h = luma.height();
    const int32_t width = luma.width();
    for (FloatPlane* plane : {&w.yx, &w.yy, &w.cx, &w.cy}) ensureShape(*plane, luma);
    const bool diagonal = w.d > 0.0f;
    if (diagonal) {
        ensureShape(w.d1, luma);
        ensureShape(w.d2, luma);
    }
    const float mu2 = s.mu * s.mu;
    return SumOverRows(h, [&](int32_t y) {
        const bool below = y + 1 < h;
        const float* Y = luma.row(y);
        const float* Yb = below ? luma.row(y + 1) : Y;
        const float* C = floats(chroma.row(y));
        const float* Cb = below ? floats(chroma.row(y + 1)) : C;
        double sum = weightRowKernel(energy, Y, Yb, C, Cb, width, s, w.ax, w.ay, w.yx.row(y), w.yy.row(y),
                                     w.cx.row(y), w.cy.row(y));
        if (diagonal) {
            const Complex* Cr = chroma.row(y);
            const Complex* Cbr = below ? chroma.row(y + 1) : Cr;
            float* d1 = w.d1.row(y);
            float* d2 = w.d2.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const float a1 = below && x + 1 < width ? abs2(Cbr[x + 1] - Cr[x]) : 0.0f;
                const float a2 = below && x >= 1 ? abs2(Cbr[x - 1] - Cr[x]) : 0.0f;
                const float r1 = std::sqrt(a1 / mu2 + 1.0f);
                const float r2 = std::sqrt(a2 / mu2 + 1.0f);
                d1[x] = 1.0f / r1;
                d2[x] = 1.0f / r2;
                if (energy) sum += 2.0 * w.d * mu2 * (static_cast<double>(r1) + r2);
            }
        }
        return sum;
    });
}

void ScaleSpatialWeights(SpatialWeights& w, const FloatPlane& scale) {
    std::vector<FloatPlane*> planes = {&w.yx, &w.yy, &w.cx, &w.cy};
    if (w.d > 0.0f) {
        planes.push_back(&w.d1);
        planes.push_back(&w.d2);
    }
    const size_t n = scale.size();
    for (FloatPlane* plane : planes) {
        float* p = plane->data();
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) p[i] *= scale.data()[i];
    }
}

namespace {

// Rows y - 1, y and y + 1 of the inputs and weights y - 1 and y; a missing neighbour row is the
// row itself, which makes the differences that reach it 0.
struct RowSet {
    const float* Y;
    const float* Ya;
    const float* Yb;
    const float* C;
    const float* Ca;
    const float* Cb;
    const float* yx;
    const float* yy;
    const float* yyA;
    const float* cx;
    const float* cy;
    const float* cyA;
};

// Row y of luma (rows given: y - 1, y, y + 1, or null where missing), chroma and the weights.
RowSet rowsAt(int32_t y, int32_t h, const float* Ya, const float* Y, const float* Yb, const ComplexPlane& chroma,
              const SpatialWeights& w) {
    const bool above = y >= 1;
    const bool below = y + 1 < h;
    RowSet r;
    r.Y = Y;
    r.Ya = above ? Ya : Y;
    r.Yb = below ? Yb : Y;
    r.C = floats(chroma.row(y));
    r.Ca = above ? floats(chroma.row(y - 1)) : r.C;
    r.Cb = below ? floats(chroma.row(y + 1)) : r.C;
    r.yx = w.yx.row(y);
    r.yy = w.yy.row(y);
    r.yyA = above ? w.yy.row(y - 1) : r.yy;
    r.cx = w.cx.row(y);
    r.cy = w.cy.row(y);
    r.cyA = above ? w.cy.row(y - 1) : r.cy;
    return r;
}

// One row of the gradient: L and G (or G - L conj(c) with a carrier). Returns the row's
// frozen energy when kEnergy; writes nothing without kWrite.
template <bool kEnergy, bool kTied, bool kWrite = true>
[[gnu::always_inline]] inline double applyRow(const RowSet& r, int32_t width, float ax, float ay, const float* c, float* lumaOut, float* out) {
    double energy = 0.0;
    // hx(x) = weighted horizontal difference at x, 0 in the last column.
    auto pixel = [&](int32_t x, float hyL, float hy, float hcLr, float hcLi, float hcr, float hci, double own) {
        const float dyy = r.Yb[x] - r.Y[x];
        const float vy = r.yy[x] * dyy;
        const float vyA = r.yyA[x] * (r.Y[x] - r.Ya[x]);
        const float dcyr = r.Cb[2 * x] - r.C[2 * x];
        const float dcyi = r.Cb[2 * x + 1] - r.C[2 * x + 1];
        const float vcr = r.cy[x] * dcyr;
        const float vci = r.cy[x] * dcyi;
        const float vcAr = r.cyA[x] * (r.C[2 * x] - r.Ca[2 * x]);
        const float vcAi = r.cyA[x] * (r.C[2 * x + 1] - r.Ca[2 * x + 1]);
        const float L = 2.0f * ((hyL - hy) + (vyA - vy));
        const float Gr = 2.0f * (ax * (hcLr - hcr) + ay * (vcAr - vcr));
        const float Gi = 2.0f * (ax * (hcLi - hci) + ay * (vcAi - vci));
        if constexpr (!kWrite) {
        } else if constexpr (kTied) {
            out[2 * x] = Gr - L * c[2 * x];
            out[2 * x + 1] = Gi + L * c[2 * x + 1];
        } else {
            out[2 * x] = Gr;
            out[2 * x + 1] = Gi;
            lumaOut[x] = L;
        }
        if constexpr (kEnergy)
            return own + static_cast<double>(vy) * dyy + ay * static_cast<double>(r.cy[x]) * (dcyr * dcyr + dcyi * dcyi);
        return 0.0;
    };
    // Horizontal terms at x (own) and x - 1 (left), for columns with both neighbours.
    auto interior = [&](int32_t x) {
        const float dyx = r.Y[x + 1] - r.Y[x];
        const float dcxr = r.C[2 * x + 2] - r.C[2 * x];
        const float dcxi = r.C[2 * x + 3] - r.C[2 * x + 1];
        const float hy = r.yx[x] * dyx;
        const float hyL = r.yx[x - 1] * (r.Y[x] - r.Y[x - 1]);
        const float hcr = r.cx[x] * dcxr;
        const float hci = r.cx[x] * dcxi;
        const float hcLr = r.cx[x - 1] * (r.C[2 * x] - r.C[2 * x - 2]);
        const float hcLi = r.cx[x - 1] * (r.C[2 * x + 1] - r.C[2 * x - 1]);
        const double own =
            kEnergy ? static_cast<double>(hy) * dyx + ax * static_cast<double>(r.cx[x]) * (dcxr * dcxr + dcxi * dcxi)
                    : 0.0;
        return pixel(x, hyL, hy, hcLr, hcLi, hcr, hci, own);
    };
    if (width == 1) return pixel(0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0);
    if (width == 0) return 0.0;
    {
        // First column: nothing to its left.
        const float dyx = r.Y[1] - r.Y[0];
        const float dcxr = r.C[2] - r.C[0];
        const float dcxi = r.C[3] - r.C[1];
        const double own = kEnergy ? static_cast<double>(r.yx[0]) * dyx * dyx +
                                         ax * static_cast<double>(r.cx[0]) * (dcxr * dcxr + dcxi * dcxi)
                                   : 0.0;
        energy += pixel(0, 0.0f, r.yx[0] * dyx, 0.0f, 0.0f, r.cx[0] * dcxr, r.cx[0] * dcxi, own);
    }
    energy += rowTerms<kEnergy>(1, width - 1, interior);
    {
        // Last column: no difference of its own.
        const int32_t x = width - 1;
        const float hyL = r.yx[x - 1] * (r.Y[x] - r.Y[x - 1]);
        const float hcLr = r.cx[x - 1] * (r.C[2 * x] - r.C[2 * x - 2]);
        const float hcLi = r.cx[x - 1] * (r.C[2 * x + 1] - r.C[2 * x - 1]);
        energy += pixel(x, hyL, 0.0f, hcLr, hcLi, 0.0f, 0.0f, 0.0);
    }
    return energy;
}

// What a row of applyRow computes: the gradient (tied to the carrier or not), with or without
// the energy, or the energy alone.
enum class RowMode { Free, FreeEnergy, Tied, TiedEnergy, EnergyOnly };

TSR_ROW_KERNEL
double applyRowKernel(RowMode mode, const RowSet& r, int32_t width, float ax, float ay, const float* c, float* lumaOut,
                      float* out) {
    switch (mode) {
        case RowMode::Free: return applyRow<false, false>(r, width, ax, ay, c, lumaOut, out);
        case RowMode::FreeEnergy: return applyRow<true, false>(r, width, ax, ay, c, lumaOut, out);
        case RowMode::Tied: return applyRow<false, true>(r, width, ax, ay, c, lumaOut, out);
        case RowMode::TiedEnergy: return applyRow<true, true>(r, width, ax, ay, c, lumaOut, out);
        case RowMode::EnergyOnly: break;
    }
    return applyRow<true, true, false>(r, width, ax, ay, c, lumaOut, out);
}

// The luma a chroma direction p moves with luma tied to it, -Re(p c), over one row.
TSR_ROW_KERNEL
void tiedLumaRow(const float* __restrict p, const float* __restrict c, float* __restrict q, int32_t width) {
    for (int32_t x = 0; x < width; ++x) q[x] = -(p[2 * x] * c[2 * x] - p[2 * x + 1] * c[2 * x + 1]);
}

}  // namespace

double ApplySpatial(const FloatPlane& luma, const ComplexPlane& chroma, const SpatialWeights& w,
                    const ComplexPlane* carrier, FloatPlane* lumaOut, ComplexPlane& chromaOut, bool energy) {
    const int32_t h = luma.height();
    const int32_t width = luma.width();
    const float ax = w.ax;
    const float ay = w.ay;
    const float d = w.d;
    return SumOverRows(h, [&](int32_t y) {
        const bool above = y >= 1;
        const bool below = y + 1 < h;
        const RowSet r = rowsAt(y, h, above ? luma.row(y - 1) : nullptr, luma.row(y),
                                below ? luma.row(y + 1) : nullptr, chroma, w);
        float* out = floats(chromaOut.row(y));
        double sum = 0.0;
        if (carrier) {
            const float* c = floats(carrier->row(y));
            sum = applyRowKernel(energy ? RowMode::TiedEnergy : RowMode::Tied, r, width, ax, ay, c, nullptr, out);
        } else {
            float* l = lumaOut->row(y);
            sum = applyRowKernel(energy ? RowMode::FreeEnergy : RowMode::Free, r, width, ax, ay, nullptr, l, out);
        }
        if (d > 0.0f) {
            const Complex* C = chroma.row(y);
            const Complex* Ca = above ? chroma.row(y - 1) : C;
            const Complex* Cb = below ? chroma.row(y + 1) : C;
            const float* d1 = w.d1.row(y);
            const float* d2 = w.d2.row(y);
            const float* d1A = above ? w.d1.row(y - 1) : d1;
            const float* d2A = above ? w.d2.row(y - 1) : d2;
            Complex* o = chromaOut.row(y);
            for (int32_t x = 0; x < width; ++x) {
                // Own forward differences (down-right, down-left) and those of row y - 1 that end here.
                const Complex f1 = below && x + 1 < width ? d1[x] * (Cb[x + 1] - C[x]) : Complex{};
                const Complex f2 = below && x >= 1 ? d2[x] * (Cb[x - 1] - C[x]) : Complex{};
                const Complex g1 = above && x >= 1 ? d1A[x - 1] * (C[x] - Ca[x - 1]) : Complex{};
                const Complex g2 = above && x + 1 < width ? d2A[x + 1] * (C[x] - Ca[x + 1]) : Complex{};
                o[x] += 2.0f * d * ((g1 - f1) + (g2 - f2));
                if (energy && below && x + 1 < width) sum += d * static_cast<double>(d1[x]) * abs2(Cb[x + 1] - C[x]);
                if (energy && below && x >= 1) sum += d * static_cast<double>(d2[x]) * abs2(Cb[x - 1] - C[x]);
            }
        }
        return sum;
    });
}

double TiedCurvature(const ComplexPlane& direction, const ComplexPlane& carrier, const SpatialWeights& w) {
    const int32_t h = direction.height();
    const int32_t width = direction.width();
    std::vector<double> partial(h);
#pragma omp parallel
    {
        // Rows of q = -Re(p c) instead of a plane: row r lives in slot r mod 3, so rows y - 1, y
        // and y + 1 never share one and each is made once as a thread walks down its rows.
        std::vector<float> q(3 * static_cast<size_t>(width));
        int32_t slotRow[3] = {-1, -1, -1};
        const auto qRow = [&](int32_t y) {
            float* out = q.data() + static_cast<size_t>(y % 3) * width;
            if (slotRow[y % 3] != y) {
                tiedLumaRow(floats(direction.row(y)), floats(carrier.row(y)), out, width);
                slotRow[y % 3] = y;
            }
            return out;
        };
#pragma omp for schedule(static)
        for (int32_t y = 0; y < h; ++y) {
            const bool above = y >= 1;
            const bool below = y + 1 < h;
            const float* qa = above ? qRow(y - 1) : nullptr;
            const float* qy = qRow(y);
            const float* qb = below ? qRow(y + 1) : nullptr;
            const RowSet r = rowsAt(y, h, qa, qy, qb, direction, w);
            partial[y] = applyRowKernel(RowMode::EnergyOnly, r, width, w.ax, w.ay, nullptr, nullptr, nullptr);
        }
    }
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace zel
