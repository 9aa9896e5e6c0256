#include "engine/variational_kernels.h"

#include <cmath>
#include <vector>

namespace zel {
namespace {

// Per-row partial sums added in row order: the result is the same for any thread count.
template <typename RowSum>
double sumOverRows(int32_t rows, RowSum rowSum) {
    std::vector<double> partial(rows);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < rows; ++y) partial[y] = rowSum(y);
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace

double ComputeSpatialWeights(const FloatPlane& luma, const ComplexPlane& chroma, const EdgeScales& s,
                             SpatialWeights& w) {
    const int32_t h = luma.height();
    const int32_t width = luma.width();
    for (FloatPlane* plane : {&w.yx, &w.yy, &w.cx, &w.cy})
        if (!sameShape(*plane, luma)) *plane = FloatPlane(h, width);
    const bool diagonal = w.d > 0.0f;
    if (diagonal) {
        for (FloatPlane* plane : {&w.d1, &w.d2})
            if (!sameShape(*plane, luma)) *plane = FloatPlane(h, width);
    }
    const float lambda2 = s.lambda * s.lambda;
    const float mu2 = s.mu * s.mu;
    const float ax = w.ax;
    const float ay = w.ay;
    const float d = w.d;
    return sumOverRows(h, [&](int32_t y) {
        const bool below = y + 1 < h;
        const float* Y = luma.row(y);
        const float* Yb = below ? luma.row(y + 1) : Y;
        const Complex* C = chroma.row(y);
        const Complex* Cb = below ? chroma.row(y + 1) : C;
        float* yx = w.yx.row(y);
        float* yy = w.yy.row(y);
        float* cx = w.cx.row(y);
        float* cy = w.cy.row(y);
        double energy = 0.0;
        for (int32_t x = 0; x < width; ++x) {
            const bool right = x + 1 < width;
            const float dyx = right ? Y[x + 1] - Y[x] : 0.0f;
            const float dyy = below ? Yb[x] - Y[x] : 0.0f;
            const float dcx = right ? abs2(C[x + 1] - C[x]) : 0.0f;
            const float dcy = below ? abs2(Cb[x] - C[x]) : 0.0f;
            const float ry = std::sqrt(dyx * dyx + lambda2);
            const float ryy = std::sqrt(dyy * dyy + lambda2);
            const float rcx = std::sqrt(dcx + s.kappa * dyx * dyx + mu2);
            const float rcy = std::sqrt(dcy + s.kappa * dyy * dyy + mu2);
            yx[x] = s.lambda / ry;
            yy[x] = s.lambda / ryy;
            cx[x] = s.mu / rcx;
            cy[x] = s.mu / rcy;
            energy += 2.0 * s.lambda * (static_cast<double>(ry) + ryy) + 2.0 * s.mu * (ax * rcx + ay * rcy);
        }
        if (diagonal) {
            float* d1 = w.d1.row(y);
            float* d2 = w.d2.row(y);
            for (int32_t x = 0; x < width; ++x) {
                const float a1 = below && x + 1 < width ? abs2(Cb[x + 1] - C[x]) : 0.0f;
                const float a2 = below && x >= 1 ? abs2(Cb[x - 1] - C[x]) : 0.0f;
                const float r1 = std::sqrt(a1 / mu2 + 1.0f);
                const float r2 = std::sqrt(a2 / mu2 + 1.0f);
                d1[x] = 1.0f / r1;
                d2[x] = 1.0f / r2;
                energy += 2.0 * d * mu2 * (static_cast<double>(r1) + r2);
            }
        }
        return energy;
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

double ApplySpatial(const FloatPlane& luma, const ComplexPlane& chroma, const SpatialWeights& w,
                    const ComplexPlane* carrier, FloatPlane* lumaOut, ComplexPlane& chromaOut) {
    const int32_t h = luma.height();
    const int32_t width = luma.width();
    const float ax = w.ax;
    const float ay = w.ay;
    const float d = w.d;
    return sumOverRows(h, [&](int32_t y) {
        const bool above = y >= 1;
        const bool below = y + 1 < h;
        const float* Y = luma.row(y);
        const float* Ya = above ? luma.row(y - 1) : Y;
        const float* Yb = below ? luma.row(y + 1) : Y;
        const Complex* C = chroma.row(y);
        const Complex* Ca = above ? chroma.row(y - 1) : C;
        const Complex* Cb = below ? chroma.row(y + 1) : C;
        const float* yx = w.yx.row(y);
        const float* yy = w.yy.row(y);
        const float* yyA = above ? w.yy.row(y - 1) : yy;
        const float* cx = w.cx.row(y);
        const float* cy = w.cy.row(y);
        const float* cyA = above ? w.cy.row(y - 1) : cy;
        Complex* out = chromaOut.row(y);
        float* lumaRow = lumaOut ? lumaOut->row(y) : nullptr;
        const Complex* c = carrier ? carrier->row(y) : nullptr;
        double energy = 0.0;
        // Weighted horizontal differences carried from the previous column (0 left of the row).
        float hyPrev = 0.0f;
        Complex hcPrev{};
        for (int32_t x = 0; x < width; ++x) {
            const bool right = x + 1 < width;
            const float hy = right ? yx[x] * (Y[x + 1] - Y[x]) : 0.0f;
            const Complex dcx = right ? C[x + 1] - C[x] : Complex{};
            const Complex hc = cx[x] * dcx;
            const float dyy = below ? Yb[x] - Y[x] : 0.0f;
            const Complex dcy = below ? Cb[x] - C[x] : Complex{};
            const float vy = yy[x] * dyy;
            const Complex vc = cy[x] * dcy;
            const float vyA = above ? yyA[x] * (Y[x] - Ya[x]) : 0.0f;
            const Complex vcA = above ? cyA[x] * (C[x] - Ca[x]) : Complex{};
            const float L = 2.0f * ((hyPrev - hy) + (vyA - vy));
            Complex G = 2.0f * (ax * (hcPrev - hc) + ay * (vcA - vc));
            energy += static_cast<double>(hy) * (right ? Y[x + 1] - Y[x] : 0.0f) + static_cast<double>(vy) * dyy +
                      ax * static_cast<double>(cx[x]) * abs2(dcx) + ay * static_cast<double>(cy[x]) * abs2(dcy);
            if (c) {
                out[x] = G - L * std::conj(c[x]);
            } else {
                out[x] = G;
                lumaRow[x] = L;
            }
            hyPrev = hy;
            hcPrev = hc;
        }
        if (d > 0.0f) {
            const float* d1 = w.d1.row(y);
            const float* d2 = w.d2.row(y);
            const float* d1A = above ? w.d1.row(y - 1) : d1;
            const float* d2A = above ? w.d2.row(y - 1) : d2;
            for (int32_t x = 0; x < width; ++x) {
                // Own forward differences (down-right, down-left) and those of row y - 1 that end here.
                const Complex f1 = below && x + 1 < width ? d1[x] * (Cb[x + 1] - C[x]) : Complex{};
                const Complex f2 = below && x >= 1 ? d2[x] * (Cb[x - 1] - C[x]) : Complex{};
                const Complex g1 = above && x >= 1 ? d1A[x - 1] * (C[x] - Ca[x - 1]) : Complex{};
                const Complex g2 = above && x + 1 < width ? d2A[x + 1] * (C[x] - Ca[x + 1]) : Complex{};
                out[x] += 2.0f * d * ((g1 - f1) + (g2 - f2));
                if (below && x + 1 < width) energy += d * static_cast<double>(d1[x]) * abs2(Cb[x + 1] - C[x]);
                if (below && x >= 1) energy += d * static_cast<double>(d2[x]) * abs2(Cb[x - 1] - C[x]);
            }
        }
        return energy;
    });
}

}  // namespace zel
