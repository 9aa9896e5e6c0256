#include "engine/variational.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/simd.h"
#include "engine/reductions.h"
#include "engine/residual_luma.h"
#include "engine/variational_kernels.h"

namespace zel {
namespace {

// The unknowns, or a direction or gradient over them; luma is empty unless it is an unknown.
struct Field {
    FloatPlane luma;
    ComplexPlane chroma;
};

double dot(const Field& a, const Field& b) {
    return DotReal(a.chroma, b.chroma) + (a.luma.empty() ? 0.0 : DotRealPlane(a.luma, b.luma));
}

double norm2(const Field& a) { return SumAbs2(a.chroma) + (a.luma.empty() ? 0.0 : SumSq(a.luma)); }

// a += t * b
void axpy(Field& a, float t, const Field& b) {
    const size_t n = a.chroma.size();
    Complex* ac = a.chroma.data();
    const Complex* bc = b.chroma.data();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) ac[i] += t * bc[i];
    if (a.luma.empty()) return;
    float* ay = a.luma.data();
    const float* by = b.luma.data();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) ay[i] += t * by[i];
}

// p = beta * p - g
void nextDirection(Field& p, float beta, const Field& g) {
    const size_t n = p.chroma.size();
    Complex* pc = p.chroma.data();
    const Complex* gc = g.chroma.data();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) pc[i] = beta * pc[i] - gc[i];
    if (p.luma.empty()) return;
    float* py = p.luma.data();
    const float* gy = g.luma.data();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) py[i] = beta * py[i] - gy[i];
}

// p = -g, returning |g|^2 (summed as norm2 sums it): one pass where two would read g. p may hold
// anything before.
double steepestDescent(Field& p, const Field& g) {
    Complex* pc = p.chroma.data();
    const Complex* gc = g.chroma.data();
    double sum = deterministicSum(p.chroma.size(), [pc, gc](size_t i) {
        pc[i] = -gc[i];
        const double re = gc[i].real();
        const double im = gc[i].imag();
        return re * re + im * im;
    });
    if (p.luma.empty()) return sum;
    float* py = p.luma.data();
    const float* gy = g.luma.data();
    return sum + deterministicSum(p.luma.size(), [py, gy](size_t i) {
               py[i] = -gy[i];
               return static_cast<double>(gy[i]) * gy[i];
           });
}

// What the data, neighbour and anchor terms read and write, for a run of samples at a time.
struct TermRun {
    const float* luma;  // null when luma is tied to chroma
    const Complex* chroma;
    const float* composite;
    const Complex* carrier;
    const NeighborTerm* neighbours;
    const ComplexPlane* tied;     // c - carrier_k per neighbour, when luma is tied
    const FloatPlane* weights;    // robust weight m_k per neighbour
    size_t count;                 // neighbours in use
    const AnchorTerm* anchor;     // null without
    float base;                   // 1 for a gradient (constant parts in), 0 for a Hessian product
    float tau;
    float rho;
    float* outLuma;
    Complex* outChroma;
};

// Samples are worked through term by term in buffers that stay in the first-level cache, each
// loop one plain stride, so that the loops vectorise.
constexpr int32_t kTermRun = 128;

// Samples [i0, i0 + n): the terms' gradient added to the outputs, their quadratic value returned
// with kValue. Joint: the data term (S - Y - Re(C c))^2, neighbours (composite_k - Y -
// Re(C carrier_k))^2 and the anchor. Tied: neighbours (composite_k - S + Re(C W_k))^2.
template <bool kJoint, bool kValue>
[[gnu::always_inline]] inline double otherTerms(const TermRun& t, size_t i0, int32_t n) {
    float gy[kTermRun];
    float gr[kTermRun];
    float gi[kTermRun];
    double quad[kTermRun];
    const float base = t.base;
    const float* Y = kJoint ? t.luma + i0 : nullptr;
    const Complex* C = t.chroma + i0;
    const float* S = t.composite + i0;
    if constexpr (kJoint) {
        const Complex* c = t.carrier + i0;
        for (int32_t j = 0; j < n; ++j) {
            const float r = Y[j] + reMul(C[j], c[j]) - base * S[j];
            gy[j] = 2.0f * r;
            gr[j] = 2.0f * r * c[j].real();
            gi[j] = 2.0f * r * -c[j].imag();
            if constexpr (kValue) quad[j] = static_cast<double>(r) * r;
        }
    } else {
        for (int32_t j = 0; j < n; ++j) {
            gr[j] = 0.0f;
            gi[j] = 0.0f;
            if constexpr (kValue) quad[j] = 0.0;
        }
    }
    const float tau = t.tau;
    for (size_t k = 0; k < t.count; ++k) {
        const float* composite = t.neighbours[k].composite.data() + i0;
        const float* m = t.weights[k].data() + i0;
        // The chroma's factor: the neighbour's carrier (joint) or W_k (tied).
        const Complex* q = (kJoint ? t.neighbours[k].carrier.data() : t.tied[k].data()) + i0;
        for (int32_t j = 0; j < n; ++j) {
            const float rk = kJoint ? Y[j] + reMul(C[j], q[j]) - base * composite[j]
                                    : base * (composite[j] - S[j]) + reMul(C[j], q[j]);
            const float g = 2.0f * tau * m[j] * rk;
            if constexpr (kJoint) gy[j] += g;
            gr[j] += g * q[j].real();
            gi[j] += g * -q[j].imag();
            if constexpr (kValue) quad[j] += static_cast<double>(tau) * m[j] * rk * rk;
        }
    }
    if (kJoint && t.anchor) {
        const float* conf = t.anchor->confidence.data() + i0;
        const float* lumaA = t.anchor->luma.data() + i0;
        const Complex* chromaA = t.anchor->chroma.data() + i0;
        const float rho = t.rho;
        for (int32_t j = 0; j < n; ++j) {
            const float dy = Y[j] - base * lumaA[j];
            const float dr = C[j].real() - base * chromaA[j].real();
            const float di = C[j].imag() - base * chromaA[j].imag();
            const float g = 2.0f * rho * conf[j];
            gy[j] += g * dy;
            gr[j] += g * dr;
            gi[j] += g * di;
            if constexpr (kValue) quad[j] += static_cast<double>(rho) * conf[j] * (dy * dy + (dr * dr + di * di));
        }
    }
    if constexpr (kJoint) {
        float* outY = t.outLuma + i0;
        for (int32_t j = 0; j < n; ++j) outY[j] += gy[j];
    }
    Complex* outC = t.outChroma + i0;
    for (int32_t j = 0; j < n; ++j) outC[j] = {outC[j].real() + gr[j], outC[j].imag() + gi[j]};
    if constexpr (kValue) return orderedSum(0, n, [&](int32_t j) { return quad[j]; });
    return 0.0;
}

// The run as built for this processor (AVX2 where it has it).
TSR_ROW_KERNEL
double otherTermsKernel(bool joint, bool value, const TermRun& t, size_t i0, int32_t n) {
    if (joint) return value ? otherTerms<true, true>(t, i0, n) : otherTerms<true, false>(t, i0, n);
    return value ? otherTerms<false, true>(t, i0, n) : otherTerms<false, false>(t, i0, n);
}

const float* floats(const Complex* row) { return reinterpret_cast<const float*>(row); }
float* floats(Complex* row) { return reinterpret_cast<float*>(row); }

// One row of a step x += t d along chroma (interleaved floats) and the luma it leaves,
// y = S - Re(x c), as built for this processor.
TSR_ROW_KERNEL
void stepTiedRow(float* __restrict x, const float* __restrict d, float t, const float* __restrict s,
                 const float* __restrict c, float* __restrict y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float re = x[2 * i] + t * d[2 * i];
        const float im = x[2 * i + 1] + t * d[2 * i + 1];
        x[2 * i] = re;
        x[2 * i + 1] = im;
        y[i] = s[i] - (re * c[2 * i] - im * c[2 * i + 1]);
    }
}

// The energy of one refinement with its weights frozen for a pass. Spatial terms come from
// variational_kernels; this adds the data term (joint), the neighbour terms and the anchor.
class Energy {
public:
    Energy(const FloatPlane& composite, const ComplexPlane& carrier, const ZelConfig& config,
           const std::vector<NeighborTerm>& neighbours, const AnchorTerm* anchor, bool joint, float anisotropy)
        : s_(composite), c_(carrier), neighbours_(neighbours), joint_(joint) {
        scales_ = {config.lumaEdgeScale, config.chromaEdgeScale, config.edgeCoupling};
        const float alpha = config.chromaSmoothness;
        const float b = alpha * config.diagonalSmoothness * 0.5f;
        const float f = b > 0.0f ? (anisotropy + 1.0f) * alpha / (2.0f * b + (anisotropy + 1.0f) * alpha) : 1.0f;
        weights_.ax = anisotropy * alpha * f;
        weights_.ay = alpha * f;
        weights_.d = b * f;
        if (!neighbours.empty()) {
            tau_ = config.temporalStrength;
            const float eps = config.temporalRobustScale;
            eps2_ = eps * eps;
        }
        if (anchor) {
            anchor_ = anchor;
            rho_ = config.anchorWeight;
        }
        // The neighbour terms see chroma through c - carrier_k when luma follows the composite.
        if (tau_ > 0.0f && !joint_) {
            for (const NeighborTerm& term : neighbours_) {
                ComplexPlane w(c_.height(), c_.width());
                for (size_t i = 0; i < w.size(); ++i) w.data()[i] = c_.data()[i] - term.carrier.data()[i];
                wk_.push_back(std::move(w));
            }
        }
    }

    // The luma at x when it is tied to chroma, handed over (the energy is done with).
    FloatPlane takeLuma(const Field& x) {
        if (!lumaCurrent_) ResidualLumaInto(s_, x.chroma, c_, luma_);
        return std::move(luma_);
    }

    // x += t d. With luma tied to chroma, the luma follows in the same pass over the samples.
    void Step(Field& x, float t, const Field& d) {
        if (joint_) {
            axpy(x, t, d);
            return;
        }
        if (!sameShape(luma_, s_)) luma_ = FloatPlane(s_.height(), s_.width(), kNoFill);
        const int32_t width = s_.width();
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < s_.height(); ++y)
            stepTiedRow(floats(x.chroma.row(y)), floats(d.chroma.row(y)), t, s_.row(y), floats(c_.row(y)),
                        luma_.row(y), width);
        lumaCurrent_ = true;
    }

    // Freezes the weights at x; with `trace`, returns the robust spatial energy (and the data term
    // when joint).
    double Reweight(const Field& x, bool trace) {
        if (!joint_ && !lumaCurrent_) ResidualLumaInto(s_, x.chroma, c_, luma_);
        lumaCurrent_ = !joint_;
        const FloatPlane& luma = joint_ ? x.luma : luma_;
        double energy = ComputeSpatialWeights(luma, x.chroma, scales_, weights_, trace);
        if (joint_ && trace) energy += dataEnergy(x);
        if (tau_ > 0.0f) {
            FloatPlane acc(s_.height(), s_.width(), 1.0f);
            m_.resize(neighbours_.size());
            for (size_t k = 0; k < neighbours_.size(); ++k) {
                if (!sameShape(m_[k], s_)) m_[k] = FloatPlane(s_.height(), s_.width(), kNoFill);
                robustWeights(neighbours_[k], luma.data(), x.chroma.data(), joint_ ? nullptr : wk_[k].data(),
                              m_[k].data(), acc.data());
            }
            ScaleSpatialWeights(weights_, acc);
        }
        return energy;
    }

    // Gradient with the frozen weights at the point they were frozen at, into g.
    void Gradient(const Field& x, Field& g) const {
        if (joint_) {
            ApplySpatial(x.luma, x.chroma, weights_, nullptr, &g.luma, g.chroma, false);
        } else {
            ApplySpatial(luma_, x.chroma, weights_, &c_, nullptr, g.chroma, false);
        }
        addOtherTerms(x, true, false, g);
    }

    // Hessian times p (the gradient's change per unit step along p) into hp; returns p's
    // curvature pAp = <p, Hp> / 2, accumulated in double precision.
    double Curvature(const Field& p, Field& hp) {
        double pAp = 0.0;
        if (joint_) {
            pAp = ApplySpatial(p.luma, p.chroma, weights_, nullptr, &hp.luma, hp.chroma, true);
        } else {
            if (!sameShape(q_, s_)) q_ = FloatPlane(s_.height(), s_.width(), kNoFill);
            const size_t n = q_.size();
#pragma omp parallel for schedule(static)
            for (size_t i = 0; i < n; ++i) q_.data()[i] = -reMul(p.chroma.data()[i], c_.data()[i]);
            pAp = ApplySpatial(q_, p.chroma, weights_, &c_, nullptr, hp.chroma, true);
        }
        return pAp + addOtherTerms(p, false, true, hp);
    }

    // pAp alone, when the caller has no use for Hp.
    double CurvatureOnly(const Field& p, Field& hp) {
        const bool spatialOnly = !joint_ && weights_.d == 0.0f && tau_ == 0.0f && rho_ == 0.0f;
        return spatialOnly ? TiedCurvature(p.chroma, c_, weights_) : Curvature(p, hp);
    }

    static Field like(const Field& x) {
        // Gradients and directions are written whole before they are read.
        return {FloatPlane(x.luma.height(), x.luma.width(), kNoFill),
                ComplexPlane(x.chroma.height(), x.chroma.width(), kNoFill)};
    }

private:
    // m = confidence eps^2 / (r^2 + eps^2) of one neighbour at the current estimate, and its share
    // tau m |W|^2 (|W| = 1 without W: luma free) added to acc.
    void robustWeights(const NeighborTerm& term, const float* __restrict luma, const Complex* __restrict chroma,
                       const Complex* __restrict w, float* __restrict m, float* __restrict acc) const {
        const float* __restrict composite = term.composite.data();
        const Complex* __restrict carrier = term.carrier.data();
        const float* __restrict confidence = term.confidence.data();
        const float eps2 = eps2_;
        const float tau = tau_;
        const auto n = static_cast<int64_t>(s_.size());
#pragma omp parallel for simd schedule(static)
        for (int64_t i = 0; i < n; ++i) {
            const float r = composite[i] - luma[i] - reMul(chroma[i], carrier[i]);
            m[i] = confidence[i] * eps2 / (r * r + eps2);
            acc[i] += tau * m[i] * (w ? abs2(w[i]) : 1.0f);
        }
    }

    double dataEnergy(const Field& x) const {
        return deterministicSum(s_.size(), [&](size_t i) {
            const double e = s_.data()[i] - x.luma.data()[i] - reMul(x.chroma.data()[i], c_.data()[i]);
            return e * e;
        });
    }

    // Adds the data, neighbour and anchor terms' gradient at x (affine: with their constant parts)
    // or Hessian product along x (without); returns their quadratic value along x (Hessian form)
    // when `value` is set, else 0.
    double addOtherTerms(const Field& x, bool affine, bool value, Field& out) const {
        const bool any = joint_ || tau_ > 0.0f || rho_ > 0.0f;
        if (!any) return 0.0;
        TermRun run;
        run.luma = joint_ ? x.luma.data() : nullptr;
        run.chroma = x.chroma.data();
        run.composite = s_.data();
        run.carrier = c_.data();
        run.neighbours = neighbours_.data();
        run.tied = wk_.data();
        run.weights = m_.data();
        run.count = tau_ > 0.0f ? neighbours_.size() : 0;
        run.anchor = rho_ > 0.0f ? anchor_ : nullptr;
        run.base = affine ? 1.0f : 0.0f;
        run.tau = tau_;
        run.rho = rho_;
        run.outLuma = joint_ ? out.luma.data() : nullptr;
        run.outChroma = out.chroma.data();
        const int32_t width = s_.width();
        return SumOverRows(s_.height(), [&](int32_t y) {
            double sum = 0.0;
            for (int32_t x0 = 0; x0 < width; x0 += kTermRun) {
                const size_t i0 = static_cast<size_t>(y) * width + x0;
                sum += otherTermsKernel(joint_, value, run, i0, std::min(kTermRun, width - x0));
            }
            return sum;
        });
    }

    const FloatPlane& s_;
    const ComplexPlane& c_;
    const std::vector<NeighborTerm>& neighbours_;
    const AnchorTerm* anchor_ = nullptr;
    bool joint_;
    EdgeScales scales_{};
    SpatialWeights weights_;
    float tau_ = 0.0f;
    float eps2_ = 0.0f;
    float rho_ = 0.0f;
    std::vector<ComplexPlane> wk_;
    std::vector<FloatPlane> m_;
    FloatPlane luma_;  // S - Re(C c) at the point the weights were frozen at, or later stepped to
    bool lumaCurrent_ = false;  // luma_ is that of the solver's current point
    FloatPlane q_;     // -Re(p c) of a direction
};

// Re-weighting passes of nonlinear conjugate gradients with exact line search.
void Solve(Energy& energy, Field& x, const ZelConfig& config, std::vector<double>* trace) {
    const int32_t passes = std::max(1, config.reweightPasses);
    const int32_t budget = config.leanSolve ? (2 * config.cgIterations) / 3 : config.cgIterations;
    const int32_t steps = std::max(1, budget / passes);
    const double tol = config.cgTolerance > 0.0f ? config.cgTolerance : (config.leanSolve ? 0.1 : 0.02);
    const double pixels = static_cast<double>(x.chroma.size());
    Field g = Energy::like(x);
    Field p = steps > 1 ? Energy::like(x) : Field{};
    Field hp = Energy::like(x);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const double e = energy.Reweight(x, trace != nullptr);
        if (trace) trace->push_back(e);
        energy.Gradient(x, g);
        if (steps == 1) {
            // One step along -g: the curvature is even and the step's sign flips, so g itself
            // serves as the direction, bit for bit the same.
            const double g0 = norm2(g);
            const double pAp = energy.CurvatureOnly(g, hp);
            if (pAp > 1e-12) energy.Step(x, static_cast<float>(-0.5 * g0 / pAp), g);
            continue;
        }
        const double g0 = steepestDescent(p, g);
        double previous = g0;
        for (int32_t i = 0;; ++i) {
            const bool last = i + 1 >= steps;
            const double pAp = last ? energy.CurvatureOnly(p, hp) : energy.Curvature(p, hp);
            if (pAp <= 1e-12) break;
            // On a pass's first step p = -g, so <g, p> = -|g|^2 exactly.
            const double gp = i == 0 ? -g0 : dot(g, p);
            const auto step = static_cast<float>(-0.5 * gp / pAp);
            energy.Step(x, step, p);
            if (last) break;  // the pass ends here whatever the new gradient
            // The frozen energy is quadratic: the new gradient is the old one moved along Hp.
            axpy(g, step, hp);
            const double G = norm2(g);
            if (G < g0 * tol * tol || G < pixels * 1e-10) break;
            const double beta = G / std::max(1e-30, previous);
            previous = G;
            nextDirection(p, static_cast<float>(beta), g);
        }
    }
    if (trace) trace->push_back(energy.Reweight(x, true));
}

}  // namespace

float ResolveChromaAniso(const ComplexPlane& c0, const ZelConfig& config) {
    if (config.chromaAnisotropy > 0.0f) return config.chromaAnisotropy;
    const int32_t k = config.pal ? 4 : 2;
    const int32_t h = c0.height();
    const int32_t w = c0.width();
    const int32_t blocks = h / k;
    float px = 0.0f;
    float py = 0.0f;
    if (blocks >= 2 && w >= 2) {
        // Block means of K rows, only the rows the visits need (block k and k - 1 for odd k).
        auto blockMean = [&](int32_t b, int32_t x) {
            Complex sum{};
            for (int32_t r = b * k; r < b * k + k; ++r) sum += c0.row(r)[x];
            return sum / static_cast<float>(k);
        };
        std::vector<float> horizontal;
        std::vector<float> vertical;
        for (int32_t b = 1; b < blocks; b += 2) {
            for (int32_t x = 1; x < w; x += 3) {
                const Complex here = blockMean(b, x);
                horizontal.push_back(magnitude(here - blockMean(b, x - 1)));
                vertical.push_back(magnitude(here - blockMean(b - 1, x)));
            }
        }
        auto high = [](std::vector<float>& v) {
            const size_t n = v.size();
            const size_t index = n - (n / 2) / 25 - 1;
            std::nth_element(v.begin(), v.begin() + index, v.end());
            return v[index];
        };
        px = high(horizontal);
        py = high(vertical);
    }
    const float r = py / std::max(px, 1e-6f);
    if (std::getenv("ZEL_DEBUG_ANISO")) std::fprintf(stderr, "aniso auto: px=%.2f py=%.2f r=%.2f\n", px, py, r);
    const float m = r - 1.3f;
    const float a = config.pal ? std::max(0.55f, 0.9f * m + 0.7f) : std::max(0.5f, 1.1f * m + 0.5f);
    return std::min(1.0f, a);
}

RefineResult VariationalRefine(const FloatPlane& composite, const ComplexPlane& carrier,
                               ComplexPlane initialChroma, const ZelConfig& config,
                               const std::vector<NeighborTerm>& neighbours) {
    RefineResult result;
    if (composite.empty()) {
        result.luma = FloatPlane(composite.height(), composite.width());
        result.chroma = ComplexPlane(composite.height(), composite.width());
        return result;
    }
    Energy energy(composite, carrier, config, neighbours, nullptr, false, ResolveChromaAniso(initialChroma, config));
    Field x{FloatPlane(), std::move(initialChroma)};
    Solve(energy, x, config, config.traceEnergy ? &result.energies : nullptr);
    result.luma = energy.takeLuma(x);
    result.chroma = std::move(x.chroma);
    return result;
}

RefineResult VariationalRefineJoint(const FloatPlane& composite, const ComplexPlane& carrier,
                                    FloatPlane initialLuma, ComplexPlane initialChroma,
                                    const ZelConfig& config, const std::vector<NeighborTerm>& neighbours,
                                    const AnchorTerm* anchor) {
    RefineResult result;
    if (composite.empty()) {
        result.luma = FloatPlane(composite.height(), composite.width());
        result.chroma = ComplexPlane(composite.height(), composite.width());
        return result;
    }
    Energy energy(composite, carrier, config, neighbours, anchor, true, ResolveChromaAniso(initialChroma, config));
    Field x{std::move(initialLuma), std::move(initialChroma)};
    Solve(energy, x, config, config.traceEnergy ? &result.energies : nullptr);
    result.luma = std::move(x.luma);
    result.chroma = std::move(x.chroma);
    return result;
}

}  // namespace zel
