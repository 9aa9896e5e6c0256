/*
 * Refines one field of the window against its neighbours. RefineFieldStep gathers motion, has the
 * neighbours compensated into field v with a confidence per sample, and passes them to the
 * variational solver, joined in later sweeps by an anchor averaged along the motion. All helpers
 * read the current estimates in WindowState, and the step replaces only field v's luma and chroma,
 * so fields refined at the same time must lie outside each other's reach. Motion fields go through
 * a cache guarded by a mutex, which those parallel steps share.
 */
#include "engine/sequence_step.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/box_blur.h"
#include "engine/median.h"
#include "engine/temporal.h"

namespace zel {
namespace {

bool inWindow(const WindowState& s, int32_t u) { return u >= 0 && u < s.count(); }

// Fields of opposite parity sit half a field line apart.
float parityBias(const WindowState& s, int32_t v, int32_t u) {
    // From parity 0 to parity 1 this is +0.5, the other way -0.5, and 0 between fields of equal
    // parity.
    return 0.5f * static_cast<float>(s.parity[u] - s.parity[v]);
}

std::vector<OffsetMotion> asOffsets(const std::map<int32_t, MotionField>& local, const WindowState& s, int32_t v) {
    std::vector<OffsetMotion> out;
    // The map yields offsets in ascending order. Each entry carries its parity bias because
    // vertical vectors between opposite parities include that half line.
    for (const auto& [o, f] : local) out.push_back({o, parityBias(s, v, v + o), f.dy, f.dx, f.confidence, f.blockSize});
    return out;
}

MotionField estimated(const WindowState& s, int32_t v, int32_t u) {
    // Works on the current luma estimates, so the same pair can give other vectors after a sweep.
    return EstimateMotion(s.luma[u], s.luma[v], s.config.motionBlockSize, s.config.motionSearchRange);
}

// Motion from field v to each neighbour, by offset. In lean mode only the nearest neighbours are
// searched; the others are extrapolated along the median trajectory and only verified.
std::map<int32_t, MotionField> gatherMotion(const WindowState& s, int32_t v) {
    const ZelConfig& cfg = s.config;
    // Outside lean mode all offsets count as direct and nothing is deferred. In lean mode with
    // offsets -2 to 2 only -2 is deferred, and only if trajectorySnap is on; without it each
    // offset is searched.
    const std::vector<int32_t> direct = cfg.leanSolve ? std::vector<int32_t>{-1, 1, 2} : s.offsets;
    std::map<int32_t, MotionField> local;
    std::vector<int32_t> deferred;
    for (const int32_t o : s.offsets) {
        const int32_t u = v + o;
        if (!inWindow(s, u)) continue;
        MotionField m;
        // The cache is asked first, so a deferred neighbour with stored motion is used directly.
        if (!s.cache.find(v, u, m)) {
            if (cfg.trajectorySnap && std::find(direct.begin(), direct.end(), o) == direct.end()) {
                deferred.push_back(o);
                continue;
            }
            m = estimated(s, v, u);
            s.cache.store(v, u, m);
        }
        local[o] = std::move(m);
    }
    // Without any motion found so far there is no trajectory to extend, and the deferred
    // neighbours are left out.
    if (cfg.leanSolve && cfg.trajectorySnap && !local.empty()) {
        FloatPlane vy;
        FloatPlane vx;
        FitTrajectory(asOffsets(local, s, v), vy, vx);
        for (const int32_t o : deferred) {
            const int32_t u = v + o;
            MotionField m;
            if (!s.cache.find(v, u, m)) {
                FloatPlane dy(vy.height(), vy.width());
                FloatPlane dx(vy.height(), vy.width());
                const float bias = parityBias(s, v, u);
                for (size_t i = 0; i < dy.size(); ++i) {
                    // The trajectory is a speed per field step. At 0.4 lines per field, offset 3
                    // towards the opposite parity gives 1.2 + 0.5 = 1.7 lines; horizontal motion
                    // has no parity term.
                    dy.data()[i] = vy.data()[i] * static_cast<float>(o) + bias;
                    dx.data()[i] = vx.data()[i] * static_cast<float>(o);
                }
                m = VerifyMotion(s.luma[u], s.luma[v], dy, dx, cfg.motionBlockSize);
                s.cache.store(v, u, m);
            }
            local[o] = std::move(m);
        }
    }
    // Snapping changes only the vectors in this local map. Confidences stay as they were, and the
    // cache keeps the vectors from before snapping, so a later sweep snaps from the same start.
    if (cfg.trajectorySnap && local.size() >= 2) {
        std::vector<OffsetMotion> snapped = asOffsets(local, s, v);
        TrajectorySnap(snapped);
        for (OffsetMotion& o : snapped) {
            local[o.offset].dy = std::move(o.dy);
            local[o.offset].dx = std::move(o.dx);
        }
    }
    return local;
}

// sqrt of the mean of p over x - 2 .. x + 2 within the row.
FloatPlane rowRootMean(const FloatPlane& p) {
    FloatPlane out(p.height(), p.width(), kNoFill);  // every sample is written below
    const int32_t w = p.width();
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < p.height(); ++y) {
        const float* in = p.row(y);
        for (int32_t x = 0; x < w; ++x) {
            // The window is cut at the row ends and the divisor follows it: x = 0 averages three
            // samples, not five.
            const int32_t lo = std::max(0, x - 2);
            const int32_t hi = std::min(w - 1, x + 2);
            float sum = 0.0f;
            for (int32_t i = lo; i <= hi; ++i) sum += in[i];
            out.row(y)[x] = std::sqrt(sum / static_cast<float>(hi - lo + 1));
        }
    }
    return out;
}

// Where field v has vertical detail (g1, noise floor removed) and how much of it alternates from
// line to line (aliasWeight 1: none of it is a smooth slope).
struct VerticalDetail {
    FloatPlane g1;
    FloatPlane aliasWeight;
};

VerticalDetail verticalDetail(const FloatPlane& Y, const ComplexPlane& C) {
    const int32_t h = Y.height();
    const int32_t w = Y.width();
    FloatPlane e1(h, w, kNoFill);  // both written whole below
    FloatPlane e2(h, w, kNoFill);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        // At the top and bottom rows the missing line is replaced by the row itself, so the
        // picture's border adds no difference of its own.
        const int32_t up = std::max(0, y - 1);
        const int32_t down = std::min(h - 1, y + 1);
        for (int32_t x = 0; x < w; ++x) {
            const float yc = Y.row(y)[x], yu = Y.row(up)[x], yd = Y.row(down)[x];
            const Complex cc = C.row(y)[x], cu = C.row(up)[x], cd = C.row(down)[x];
            const float above = (yc - yu) * (yc - yu) + abs2(cc - cu);
            const float below = (yd - yc) * (yd - yc) + abs2(cd - cc);
            e1.row(y)[x] = std::max(above, below);
            const float ly = yc - 0.5f * (yu + yd);
            e2.row(y)[x] = ly * ly + abs2(cc - 0.5f * (cu + cd));
        }
    }
    VerticalDetail d{rowRootMean(e1), FloatPlane(h, w, kNoFill)};  // the weight is written whole below
    std::vector<float> samples;
    // Every seventh sample is enough for a median and keeps the copy small.
    for (size_t i = 0; i < d.g1.size(); i += 7) samples.push_back(d.g1.data()[i]);
    // The floor is 1.5 times the median, squared. With a median of 2 it is 9, so a raw value of 5
    // becomes sqrt(25 - 9) = 4 and anything up to 3 becomes 0.
    const float floor2 = 2.25f * MedianOf(samples) * MedianOf(samples);
    const FloatPlane g2 = rowRootMean(e2);
    const size_t n = d.g1.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) {
        const float g1 = std::sqrt(std::max(d.g1.data()[i] * d.g1.data()[i] - floor2, 0.0f));
        d.g1.data()[i] = g1;
        // Dividing by the reduced g1 can exceed 1, hence the clamp; where g1 vanishes the ratio is
        // set to 0 rather than divided.
        const float r = g1 > 1e-6f ? std::clamp(g2.data()[i] / g1, 0.0f, 1.0f) : 0.0f;
        d.aliasWeight.data()[i] = 1.0f - r * r;
    }
    return d;
}

// Each neighbour compensated into field v, with its confidence shaped by chroma coherence and, for
// fields of the opposite parity, by field v's vertical detail.
std::vector<NeighborTerm> neighbourTerms(const WindowState& s, int32_t v, const std::map<int32_t, MotionField>& local) {
    const ZelConfig& cfg = s.config;
    const int32_t h = s.observations[v].composite.height();
    const int32_t w = s.observations[v].composite.width();
    // The first lean sweep does without per-pixel vectors and the coherence test.
    const bool perPixel = cfg.coherenceMix > 0.0f && !(cfg.leanSolve && s.sweep == 0);
    // The vertical detail is worked out only if a neighbour of opposite parity exists. Comparing
    // with != 0 matters, since -3 % 2 is -1 in C++.
    const bool anyOdd = std::any_of(s.offsets.begin(), s.offsets.end(),
                                    [&](int32_t o) { return o % 2 != 0 && inWindow(s, v + o); });
    VerticalDetail detail;
    if (anyOdd) detail = verticalDetail(s.luma[v], s.chroma[v]);
    const float eps2 = cfg.temporalRobustScale * cfg.temporalRobustScale;
    const float floor = std::clamp(cfg.oppositeParityFloor, 0.0f, 1.0f);
    std::vector<NeighborTerm> terms;
    for (const int32_t o : s.offsets) {
        const int32_t u = v + o;
        const auto it = local.find(o);
        // Skipped neighbours leave no gap, so positions in terms do not correspond to positions in
        // offsets.
        if (!inWindow(s, u) || it == local.end()) continue;
        const MotionField& field = it->second;
        PerPixelMotion ppm;
        if (perPixel) ppm = VectorsPerPixel(field.dy, field.dx, cfg.motionBlockSize, h, w);
        const FieldObs& neighbour = s.observations[u];
        MotionCompensatedResult mc =
            MotionCompensatePrev({s.luma[u], neighbour.composite, neighbour.carrier}, s.luma[v], cfg.motionBlockSize,
                                 cfg.motionSearchRange, &field, cfg.leanSolve, perPixel ? &ppm : nullptr);
        FloatPlane coherence;
        // Compares field v's chroma with the neighbour's, warped by the same per-pixel vectors as
        // the compensation uses.
        if (perPixel) coherence = ComplexCoherence(s.chroma[v], WarpBilinearTilesComplex(s.chroma[u], ppm, 0.0f, h, w), 6);
        const bool opposite = o % 2 != 0 && !detail.g1.empty();
        float* conf = mc.confidence.data();
        const size_t n = mc.confidence.size();
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) {
            // A mix of 0.6 and a coherence of 0.5 scale the confidence by 0.4 + 0.3 = 0.7; with a
            // mix of 1 coherence alone decides.
            if (perPixel) conf[i] *= (1.0f - cfg.coherenceMix) + cfg.coherenceMix * coherence.data()[i];
            if (opposite) {
                const float g1 = detail.g1.data()[i];
                // With a robust scale of 10, detail of 10 halves the confidence and detail of 30
                // leaves a tenth. A floor of 0.3 lifts that tenth to 0.3 where aliasWeight is 1,
                // and has no effect where it is 0.
                conf[i] *= std::max(eps2 / (g1 * g1 + eps2), floor * detail.aliasWeight.data()[i]);
            }
        }
        terms.push_back({std::move(mc.composite), std::move(mc.carrier), std::move(mc.confidence)});
    }
    return terms;
}

double det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

bool MotionCache::find(int32_t v, int32_t u, MotionField& out) {
    std::lock_guard lock(mutex);
    const auto it = fields.find({v, u});
    if (it == fields.end()) return false;
    // Copied out under the lock, so the caller may change its motion field while other threads use
    // the cache.
    out = it->second;
    return true;
}

void MotionCache::store(int32_t v, int32_t u, const MotionField& field) {
    std::lock_guard lock(mutex);
    // Keys are directed: motion from v to u is stored apart from u to v. An existing entry is
    // replaced.
    fields[{v, u}] = field;
}

// With cached false the cache is neither read nor written, so the result reflects the present luma
// estimates.
MotionField MotionBetween(const WindowState& state, int32_t v, int32_t u, bool cached) {
    MotionField m;
    if (cached && state.cache.find(v, u, m)) return m;
    m = estimated(state, v, u);
    if (cached) state.cache.store(v, u, m);
    return m;
}

// Solves for each sample a weighted least-squares problem in three unknowns, luma and the two
// chroma parts, from field v's own composite and its compensated neighbours. Differing carriers
// are what separates luma from chroma here. The solution is then blended with the current chroma
// according to how much neighbour weight supports it.
ComplexPlane PsiClosedForm(const FloatPlane& composite, const ComplexPlane& carrier,
                           const std::vector<NeighborTerm>& terms, const ComplexPlane& chroma) {
    ComplexPlane out(chroma.height(), chroma.width());
    const size_t n = out.size();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) {
        double m[3][3] = {};
        double rhs[3] = {};
        // An observation b with carrier q: b = Y + Re C' Re q - Im C' Im q.
        const auto add = [&](double weight, Complex q, double b) {
            const double a[3] = {1.0, q.real(), -q.imag()};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) m[r][c] += weight * a[r] * a[c];
                rhs[r] += weight * a[r] * b;
            }
        };
        const float s = composite.data()[i];
        const Complex c = carrier.data()[i];
        const Complex current = chroma.data()[i];
        add(1.0, c, s);
        double neighbourWeight = 0.0;
        for (const NeighborTerm& t : terms) {
            // Zero if the neighbour has the same luma and chroma as field v: the composites then
            // differ only through their carriers, which the reMul term makes up for.
            const float r = t.composite.data()[i] - s + reMul(c - t.carrier.data()[i], current);
            // A mismatch of 6 halves the neighbour's confidence, and one of 18 leaves a tenth.
            const double wk = static_cast<double>(t.confidence.data()[i]) * 36.0 / (static_cast<double>(r) * r + 36.0);
            add(wk, t.carrier.data()[i], t.composite.data()[i]);
            neighbourWeight += wk;
        }
        const double total = 1.0 + neighbourWeight;
        const double det = det3(m);
        const double limit = std::max(total, 1e-9);
        // The determinant grows with the cube of the total weight, so the limit does too. Field
        // v's sample alone, or neighbours with nearly the same carrier, cannot fix three unknowns,
        // and the current chroma is kept. Written as a negation, the test also catches NaN.
        if (!(det > 1e-5 * limit * limit * limit)) {
            out.data()[i] = current;
            continue;
        }
        // Cramer's rule for the chroma unknowns (columns 1 and 2).
        double solved[2];
        // Column 0, the luma, is left unsolved because only chroma is returned.
        for (int k = 1; k <= 2; ++k) {
            double mk[3][3];
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col) mk[r][col] = col == k ? rhs[r] : m[r][col];
            solved[k - 1] = det3(mk) / det;
        }
        // A neighbour weight of 1 blends half and half; from 2 upwards the solution replaces the
        // current chroma entirely.
        const auto alpha = static_cast<float>(std::clamp(0.5 * neighbourWeight, 0.0, 1.0));
        const Complex closed{static_cast<float>(solved[0]), static_cast<float>(solved[1])};
        out.data()[i] = alpha * closed + (1.0f - alpha) * current;
    }
    return out;
}

// Averages field v with the fields around it, warped along their motion, into a reference luma and
// chroma. The confidence then tells how well that reference explains field v's own composite.
AnchorTerm SynthReference(int32_t v, const WindowState& s) {
    const ZelConfig& cfg = s.config;
    const FieldObs& obs = s.observations[v];
    const int32_t h = obs.composite.height();
    const int32_t w = obs.composite.width();
    const size_t n = obs.composite.size();
    FloatPlane refY = s.luma[v];
    ComplexPlane refC = s.chroma[v];
    // Field v's own estimate counts with weight 1, so without usable neighbours the average is
    // that estimate.
    FloatPlane total(h, w, 1.0f);
    const float d2 = cfg.drizzleScale * cfg.drizzleScale;
    // Looks both ways up to anchorReach, independently of the neighbour offsets; sweep's stride
    // allows for this reach.
    for (int32_t u = v - cfg.anchorReach; u <= v + cfg.anchorReach; ++u) {
        if (u == v || !inWindow(s, u)) continue;
        // Lean mode reuses motion stored by gatherMotion, while otherwise it is estimated anew
        // from the present luma.
        const MotionField m = MotionBetween(s, v, u, cfg.leanSolve);
        const FloatPlane confidence = UpsampleConfidence(m.confidence, cfg.motionBlockSize, h, w);
        const PerPixelMotion ppm = VectorsPerPixel(m.dy, m.dx, cfg.motionBlockSize, h, w);
        const float offset = -parityBias(s, v, u);
        const FloatPlane wy = WarpBilinearTiles(s.luma[u], ppm, offset, h, w);
        const ComplexPlane wc = WarpBilinearTilesComplex(s.chroma[u], ppm, offset, h, w);
#pragma omp parallel for schedule(static)
        for (size_t i = 0; i < n; ++i) {
            const float dy = wy.data()[i] - s.luma[v].data()[i];
            const float delta2 = dy * dy + abs2(wc.data()[i] - s.chroma[v].data()[i]);
            // Luma and chroma differences count together: with a drizzle scale of 3, a squared
            // difference of 9 halves the weight.
            const float weight = confidence.data()[i] * d2 / (d2 + delta2);
            refY.data()[i] += weight * wy.data()[i];
            refC.data()[i] += weight * wc.data()[i];
            total.data()[i] += weight;
        }
    }
    // The confidence and the residual are written whole below.
    AnchorTerm anchor{std::move(refY), std::move(refC), FloatPlane(h, w, kNoFill)};
    FloatPlane residual(h, w, kNoFill);
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) {
        anchor.luma.data()[i] /= total.data()[i];
        anchor.chroma.data()[i] /= total.data()[i];
        // What the anchor fails to explain of the observed composite, after its luma and its
        // remodulated chroma are taken away.
        residual.data()[i] = std::abs(obs.composite.data()[i] - anchor.luma.data()[i] -
                                      reMul(anchor.chroma.data()[i], obs.carrier.data()[i]));
    }
    // Smoothing lets the surroundings share in the confidence, so one sample that happens to fit
    // does not pass alone.
    residual = BoxBlur(residual, 1);
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i)
        anchor.confidence.data()[i] = d2 / (residual.data()[i] * residual.data()[i] + d2);
    return anchor;
}

void RefineFieldStep(WindowState& s, int32_t v, bool temporal) {
    const FieldObs& obs = s.observations[v];
    const ZelConfig& cfg = s.config;
    RefineResult r;
    if (!temporal) {
        // With no neighbour terms the field is refined on its own, and the order of fields does
        // not matter.
        r = VariationalRefine(obs.composite, obs.carrier, std::move(s.chroma[v]), cfg, {});
    } else {
        // The terms, and the anchor below, must be built before the solver takes the planes, since
        // both read field v's luma and chroma.
        const std::vector<NeighborTerm> terms = neighbourTerms(s, v, gatherMotion(s, v));
        // The anchor waits for the second sweep, when the whole window has been refined once.
        if (s.sweep > 0 && cfg.anchorWeight > 0.0f && s.count() >= 2) {
            const AnchorTerm anchor = SynthReference(v, s);
            r = VariationalRefineJoint(obs.composite, obs.carrier, std::move(s.luma[v]), std::move(s.chroma[v]), cfg,
                                       terms, &anchor);
        } else {
            if (s.sweep == 0 && cfg.psiInit && !terms.empty())
                s.chroma[v] = PsiClosedForm(obs.composite, obs.carrier, terms, s.chroma[v]);
            r = VariationalRefine(obs.composite, obs.carrier, std::move(s.chroma[v]), cfg, terms);
        }
    }
    // Puts back the planes moved into the solver; until then field v's entries must not be read.
    s.luma[v] = std::move(r.luma);
    s.chroma[v] = std::move(r.chroma);
}

}  // namespace zel
