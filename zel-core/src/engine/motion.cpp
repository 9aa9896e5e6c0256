/*
 * Estimates block motion between two pictures and tidies sets of such estimates. EstimateMotion
 * blurs both pictures, searches a quarter-size copy, uses that result to seed a narrow full-size
 * search, and turns the costs on either side of each winner into a fractional offset. VerifyMotion
 * scores vectors it is given instead of searching. Both rest on BmPass, which compares blocks
 * against an edge-padded reference, and both hand their final costs to MotionConfidence.
 * FitTrajectory and TrajectorySnap read no pictures: they work across displacement planes that
 * share one block grid.
 */
#include "engine/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/box_blur.h"
#include "engine/median.h"

namespace zel {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Rounds up so a partial block at the end counts: 10 samples in blocks of 4 give 13 / 4 = 3, and 0
// samples give 0.
int32_t blocksOver(int32_t samples, int32_t blockSize) { return (samples + blockSize - 1) / blockSize; }

// The reference with `margin` samples of its edges repeated outward on every side.
class PaddedPlane {
public:
    // The source must not be empty, since the clamp needs h - 1 >= 0 and the fills read in[0].
    // BmPass returns before building one from an empty reference.
    PaddedPlane(const FloatPlane& src, int32_t margin)
        : margin_(margin), plane_(src.height() + 2 * margin, src.width() + 2 * margin) {
        const int32_t h = src.height();
        const int32_t w = src.width();
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < plane_.height(); ++y) {
            // With a margin of 2 and 5 source rows, output rows 0 to 2 all copy source row 0 and
            // rows 6 to 8 all copy row 4.
            const float* in = src.row(std::clamp(y - margin, 0, h - 1));
            float* out = plane_.row(y);
            std::fill_n(out, margin, in[0]);
            std::copy_n(in, w, out + margin);
            std::fill_n(out + margin + w, margin, in[w - 1]);
        }
    }
    // The sample at (y, x) of the source, for y and x within the margin of it.
    const float* at(int32_t y, int32_t x) const { return plane_.row(y + margin_) + x + margin_; }

private:
    int32_t margin_;
    FloatPlane plane_;
};

// Squared error of a block against the reference displaced by (dy, dx), summed row by row in
// single precision; +infinity once it reaches `limit`, since it can then no longer win.
float blockSsd(const PaddedPlane& ref, const FloatPlane& cur, int32_t y0, int32_t x0, int32_t rows,
               int32_t columns, int32_t dy, int32_t dx, float limit) {
    float total = 0.0f;
    for (int32_t y = y0; y < y0 + rows; ++y) {
        const float* c = cur.row(y) + x0;
        // Only the first sample of the row is addressed through the padding; the rest follow
        // contiguously, so the margin has to cover the whole displaced block.
        const float* r = ref.at(y - dy, x0 - dx);
        float sum = 0.0f;
        for (int32_t x = 0; x < columns; ++x) {
            const float d = c[x] - r[x];
            sum += d * d;
        }
        total += sum;
        // Tested once per row, which keeps the inner loop free of branches. Reaching the limit
        // exactly also gives up, in line with BmPass, where a tie does not replace the earlier
        // candidate.
        if (total >= limit) return kInfinity;
    }
    return total;
}

int32_t largestMagnitude(const std::vector<int32_t>& values) {
    int32_t m = 0;
    for (int32_t v : values) m = std::max(m, std::abs(v));
    return m;
}

// A null plane counts as no displacement. Rounding up keeps the margin wide enough for fractions:
// 2.3 needs 3 samples.
int32_t largestMagnitude(const FloatPlane* plane) {
    float m = 0.0f;
    if (plane)
        for (size_t i = 0; i < plane->size(); ++i) m = std::max(m, std::abs(plane->data()[i]));
    return static_cast<int32_t>(std::ceil(m));
}

FloatPlane prefilter(const FloatPlane& picture) { return BoxBlur(picture, 2); }

FloatPlane shifted(const FloatPlane& plane, float by) {
    FloatPlane out = plane;
    for (size_t i = 0; i < out.size(); ++i) out.data()[i] += by;
    return out;
}

// Half-way values away from zero, as the warps round.
FloatPlane rounded(const FloatPlane& plane) {
    FloatPlane out = plane;
    for (size_t i = 0; i < out.size(); ++i) out.data()[i] = std::round(out.data()[i]);
    return out;
}

// With the single candidate 0 the distance penalty is 1, so `best` here is the plain squared error
// of standing still.
BmResult zeroPass(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize) {
    return BmPass(ref, cur, blockSize, nullptr, nullptr, {0}, {0});
}

// Vertex of the parabola through (-1, minus), (0, centre), (1, plus), within half a sample. An
// exact match (centre 0) is already the minimum: the sides then differ only by the block's edges.
float subSampleOffset(float minus, float centre, float plus) {
    if (centre <= 0.0f) return 0.0f;
    const double d = static_cast<double>(minus) - 2.0 * centre + plus;
    // Without upward curvature there is no minimum to find. The negated test also turns away NaN.
    if (!(d > 1e-9)) return 0.0f;
    // Costs 6, 2, 4 give d = 6 and an offset of 0.5 * (6 - 4) / 6 = 0.17, towards the cheaper
    // side.
    const double offset = 0.5 * (static_cast<double>(minus) - plus) / std::max(1e-9, d);
    // The search weights costs by distance, so a neighbour can cost less than the centre and put
    // the vertex far out: 10, 5, 1 gives 4.5, held to 0.5.
    return static_cast<float>(std::clamp(offset, -0.5, 0.5));
}

}  // namespace

// The order matters to BmPass: equal costs resolve to the smaller displacement, and a good early
// match lets later candidates stop sooner. A range of -1 to 2 gives 0, -1, 1, 2; lo above hi gives
// nothing.
std::vector<int32_t> RangeFromCentre(int32_t lo, int32_t hi) {
    std::vector<int32_t> out;
    if (lo <= 0 && 0 <= hi) out.push_back(0);
    for (int32_t d = 1; d <= std::max(std::abs(lo), std::abs(hi)); ++d) {
        if (-d >= lo && -d <= hi) out.push_back(-d);
        if (d >= lo && d <= hi) out.push_back(d);
    }
    return out;
}

FloatPlane Decimate(const FloatPlane& plane, int32_t factor) {
    // A side shorter than the factor gives an empty plane, a case EstimateMotion handles when
    // seeding.
    FloatPlane out(plane.height() / factor, plane.width() / factor, kNoFill);  // every sample is written below
    const float scale = 1.0f / static_cast<float>(factor * factor);
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < out.height(); ++y) {
        for (int32_t x = 0; x < out.width(); ++x) {
            float sum = 0.0f;
            for (int32_t i = 0; i < factor; ++i) {
                const float* in = plane.row(y * factor + i) + x * factor;
                for (int32_t j = 0; j < factor; ++j) sum += in[j];
            }
            out.row(y)[x] = sum * scale;
        }
    }
    return out;
}

BmResult BmPass(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, const FloatPlane* predictedDy,
                const FloatPlane* predictedDx, const std::vector<int32_t>& candidatesY,
                const std::vector<int32_t>& candidatesX) {
    const int32_t rows = blocksOver(cur.height(), blockSize);
    const int32_t columns = blocksOver(cur.width(), blockSize);
    BmResult r{FloatPlane(rows, columns), FloatPlane(rows, columns), FloatPlane(rows, columns), FloatPlane()};
    // Both planes are needed; with only one given, the pass runs as if there were no prediction.
    const bool predicted = predictedDy && predictedDx;
    if (!predicted) r.zero = FloatPlane(rows, columns);
    if (cur.empty() || ref.empty()) return r;
    // The farthest read is the largest candidate plus the largest prediction: candidates up to 3
    // around seeds up to 8 give a margin of 3 + 8 + 1 = 12. Reads are not range-checked, so a new
    // source of displacement must be added here too.
    const int32_t margin = std::max(largestMagnitude(candidatesY), largestMagnitude(candidatesX)) +
                           std::max(largestMagnitude(predictedDy), largestMagnitude(predictedDx)) + 1;
    const PaddedPlane padded(ref, margin);
#pragma omp parallel for schedule(static)
    // Block rows can run in parallel because each writes only its own row of the result planes and
    // the padded reference is only read.
    for (int32_t by = 0; by < rows; ++by) {
        const int32_t y0 = by * blockSize;
        // Clips the last block to the picture: 20 rows in blocks of 8 give heights 8, 8 and 4.
        const int32_t h = std::min(blockSize, cur.height() - y0);
        for (int32_t bx = 0; bx < columns; ++bx) {
            const int32_t x0 = bx * blockSize;
            const int32_t w = std::min(blockSize, cur.width() - x0);
            // The cast drops fractions towards zero, so 1.7 would be searched from 1. Callers pass
            // whole numbers for this reason.
            const int32_t py = predicted ? static_cast<int32_t>(predictedDy->row(by)[bx]) : 0;
            const int32_t px = predicted ? static_cast<int32_t>(predictedDx->row(by)[bx]) : 0;
            float best = kInfinity;
            // Starting from the prediction means a block keeps it if no candidate ever wins.
            int32_t bestY = py;
            int32_t bestX = px;
            for (int32_t oy : candidatesY) {
                for (int32_t ox : candidatesX) {
                    // Each sample of distance adds 2 %: an offset of (1, -2) multiplies the error
                    // by 1.06. Being a factor, it leaves an exact match at 0.
                    const float penalty = 1.0f + 0.02f * static_cast<float>(std::abs(oy) + std::abs(ox));
                    const bool zero = !predicted && oy == 0 && ox == 0;
                    // A candidate wins only if ssd * penalty < best, so its sum may stop at best /
                    // penalty: with best 106 and penalty 1.06, at 100. The zero candidate has no
                    // limit because its full cost is recorded even when it loses.
                    const float ssd =
                        blockSsd(padded, cur, y0, x0, h, w, py + oy, px + ox, zero ? kInfinity : best / penalty);
                    if (zero) r.zero.row(by)[bx] = ssd;
                    const float compared = ssd * penalty;
                    if (compared < best) {
                        best = compared;
                        bestY = py + oy;
                        bestX = px + ox;
                    }
                }
            }
            r.dy.row(by)[bx] = static_cast<float>(bestY);
            r.dx.row(by)[bx] = static_cast<float>(bestX);
            r.best.row(by)[bx] = best;
        }
    }
    return r;
}

FloatPlane CostAt(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, const FloatPlane& dy,
                  const FloatPlane& dx, float oy, float ox) {
    // Moving the prediction rather than the candidate keeps the penalty at 1, so costs at
    // different shifts compare directly.
    const FloatPlane predictedDy = shifted(dy, oy);
    const FloatPlane predictedDx = shifted(dx, ox);
    return BmPass(ref, cur, blockSize, &predictedDy, &predictedDx, {0}, {0}).best;
}

FloatPlane MotionConfidence(const FloatPlane& costs, const FloatPlane& picture, int32_t blockSize) {
    FloatPlane out(costs.height(), costs.width());
#pragma omp parallel for schedule(static)
    for (int32_t by = 0; by < costs.height(); ++by) {
        for (int32_t bx = 0; bx < costs.width(); ++bx) {
            const int32_t y0 = by * blockSize;
            const int32_t x0 = bx * blockSize;
            // Clipped as in BmPass, so n counts the samples that went into the block's cost.
            const int32_t y1 = std::min(picture.height(), y0 + blockSize);
            const int32_t x1 = std::min(picture.width(), x0 + blockSize);
            double sum = 0.0;
            double sum2 = 0.0;
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    const double v = picture.row(y)[x];
                    sum += v;
                    sum2 += v * v;
                }
            }
            const double n = std::max(0, y1 - y0) * std::max(0, x1 - x0);
            const double mean = sum / std::max(n, 1.0);
            // Mean of squares less square of the mean, summed in double because the two can be
            // large and nearly equal.
            const double variance = sum2 / std::max(n, 1.0) - mean * mean;
            // A cost of 128 over 64 samples with variance 3 gives 1 - 128 / (4 * 64) = 0.5. The
            // added 1 keeps a flat block's divisor from vanishing, and the floor on n does so for
            // a block outside the picture.
            const double c = 1.0 - costs.row(by)[bx] / ((1.0 + variance) * std::max(n, 1.0));
            out.row(by)[bx] = static_cast<float>(std::clamp(c, 0.0, 1.0));
        }
    }
    return out;
}

MotionField EstimateMotion(const FloatPlane& ref, const FloatPlane& cur, int32_t blockSize, int32_t searchRange) {
    const FloatPlane fineRef = prefilter(ref);
    const FloatPlane fineCur = prefilter(cur);

    // Coarse level: a sixteenth of the samples over about a quarter of the range.
    const int32_t coarseBlock = std::max(4, blockSize / 4);
    // Rounded up, so a range of 16 becomes 4 coarse samples and 5 becomes 2, which reaches 8 fine
    // samples.
    const int32_t coarseRange = std::max(1, (searchRange + 3) / 4);
    const std::vector<int32_t> coarseCandidates = RangeFromCentre(-coarseRange, coarseRange);
    const BmResult coarse =
        BmPass(Decimate(fineRef, 4), Decimate(fineCur, 4), coarseBlock, nullptr, nullptr, coarseCandidates,
               coarseCandidates);

    // Seed each fine block from the coarse block covering the same part of the picture.
    const int32_t rows = blocksOver(cur.height(), blockSize);
    const int32_t columns = blocksOver(cur.width(), blockSize);
    FloatPlane seedY(rows, columns);
    FloatPlane seedX(rows, columns);
    const int32_t coarseRows = coarse.dy.height();
    const int32_t coarseColumns = coarse.dy.width();
    // Pictures under 4 samples on a side have no coarse blocks; their seeds stay 0.
    if (coarseRows > 0 && coarseColumns > 0) {
        for (int32_t by = 0; by < rows; ++by) {
            for (int32_t bx = 0; bx < columns; ++bx) {
                // Mapped by proportion because the coarse block never goes below 4: fine blocks of
                // 8 over 64 rows make 8 rows against 4 coarse ones, and fine row 5 takes coarse
                // row 4 * 5 / 8 = 2.
                const int32_t cy = std::min(coarseRows - 1, coarseRows * by / rows);
                const int32_t cx = std::min(coarseColumns - 1, coarseColumns * bx / columns);
                // One coarse sample spans four fine ones. The product stays whole, so BmPass's
                // cast loses nothing.
                seedY.row(by)[bx] = 4.0f * coarse.dy.row(cy)[cx];
                seedX.row(by)[bx] = 4.0f * coarse.dx.row(cy)[cx];
            }
        }
    }
    // Seeds are multiples of 4, so 3 either way reaches every whole displacement between
    // neighbouring seeds.
    const std::vector<int32_t> fineCandidates = RangeFromCentre(-3, 3);
    BmResult fine = BmPass(fineRef, fineCur, blockSize, &seedY, &seedX, fineCandidates, fineCandidates);

    // Sub-sample offsets from parabolas through the costs either side of the chosen vector.
    const FloatPlane left = CostAt(fineRef, fineCur, blockSize, fine.dy, fine.dx, 0.0f, -1.0f);
    const FloatPlane right = CostAt(fineRef, fineCur, blockSize, fine.dy, fine.dx, 0.0f, 1.0f);
    const FloatPlane up = CostAt(fineRef, fineCur, blockSize, fine.dy, fine.dx, -1.0f, 0.0f);
    const FloatPlane down = CostAt(fineRef, fineCur, blockSize, fine.dy, fine.dx, 1.0f, 0.0f);
    // The fine pass was predicted and so recorded no zero costs; they need a pass of their own.
    const FloatPlane zero = zeroPass(fineRef, fineCur, blockSize).best;

    MotionField m{FloatPlane(rows, columns), FloatPlane(rows, columns), FloatPlane(), blockSize};
    FloatPlane costs(rows, columns);
    for (size_t i = 0; i < costs.size(); ++i) {
        const float c0 = fine.best.data()[i];
        float offsetX = subSampleOffset(left.data()[i], c0, right.data()[i]);
        float offsetY = subSampleOffset(up.data()[i], c0, down.data()[i]);
        float vy = fine.dy.data()[i];
        float vx = fine.dx.data()[i];
        float cost = c0;
        const float z = zero.data()[i];
        // The fine search looks only around its seed and may never have tried zero, so standing
        // still can turn out cheaper.
        if (cost > z) {
            vy = vx = 0.0f;
            cost = z;
        }
        // Motion is kept only when it explains the block clearly better than standing still.
        if (cost > 0.85f * z) {
            // With z = 100, a cost of 90 is dropped and one of 80 is kept.
            vy = vx = offsetY = offsetX = 0.0f;
            // The stored cost must belong to the stored vector, since the confidence is computed
            // from it.
            cost = z;
        }
        m.dy.data()[i] = vy + offsetY;
        m.dx.data()[i] = vx + offsetX;
        costs.data()[i] = cost;
    }
    // The costs were measured on the blurred pictures, so the variance they are weighed against
    // must come from the blurred one as well.
    m.confidence = MotionConfidence(costs, fineCur, blockSize);
    return m;
}

MotionField VerifyMotion(const FloatPlane& ref, const FloatPlane& cur, const FloatPlane& dy, const FloatPlane& dx,
                         int32_t blockSize) {
    const FloatPlane fineRef = prefilter(ref);
    const FloatPlane fineCur = prefilter(cur);
    // Rounded first because BmPass truncates: 1.7 is scored at 2, not 1.
    const FloatPlane at = CostAt(fineRef, fineCur, blockSize, rounded(dy), rounded(dx), 0.0f, 0.0f);
    const FloatPlane zero = zeroPass(fineRef, fineCur, blockSize).best;
    // Vectors that pass keep their fractions; the rounded copies serve only for scoring. dy and dx
    // must lie on the block grid of `cur`, as one index runs over all the planes.
    MotionField m{dy, dx, FloatPlane(), blockSize};
    FloatPlane costs = at;
    for (size_t i = 0; i < costs.size(); ++i) {
        if (at.data()[i] < zero.data()[i]) continue;
        m.dy.data()[i] = 0.0f;
        m.dx.data()[i] = 0.0f;
        costs.data()[i] = zero.data()[i];
    }
    m.confidence = MotionConfidence(costs, fineCur, blockSize);
    return m;
}

void FitTrajectory(const std::vector<OffsetMotion>& offsets, FloatPlane& vy, FloatPlane& vx) {
    if (offsets.empty()) {
        vy = vx = FloatPlane();
        return;
    }
    // The first entry sets the grid; entries of another size are left out of the fit.
    vy = FloatPlane(offsets.front().dy.height(), offsets.front().dy.width());
    vx = FloatPlane(vy.height(), vy.width());
    std::vector<float> ys;
    std::vector<float> xs;
    for (size_t i = 0; i < vy.size(); ++i) {
        ys.clear();
        xs.clear();
        for (const OffsetMotion& o : offsets) {
            // Offset 0 carries no velocity and would divide by zero.
            if (o.offset == 0 || o.dy.size() != vy.size()) continue;
            // At offset -2 with bias 0.5, a dy of -5.5 gives (-5.5 - 0.5) / -2 = 3 rows per field.
            // The bias is vertical, so dx has none to remove.
            ys.push_back((o.dy.data()[i] - o.bias) / static_cast<float>(o.offset));
            xs.push_back(o.dx.data()[i] / static_cast<float>(o.offset));
        }
        // The median lets one bad estimate pass without effect: 3, 3, 9 gives 3. If no entry was
        // usable the velocity is 0.
        vy.data()[i] = MedianOf(ys);
        vx.data()[i] = MedianOf(xs);
    }
}

void TrajectorySnap(std::vector<OffsetMotion>& offsets) {
    FloatPlane vy;
    FloatPlane vx;
    // The fit is finished before any vector moves, so the result does not depend on the order of
    // the entries.
    FitTrajectory(offsets, vy, vx);
    for (OffsetMotion& o : offsets) {
        if (o.dy.size() != vy.size()) continue;
        const auto k = static_cast<float>(o.offset);
        for (size_t i = 0; i < vy.size(); ++i) {
            // Reverses the fit: velocity 3 at offset 2 with bias 0.5 predicts 6.5.
            const float predictedY = k * vy.data()[i] + o.bias;
            const float predictedX = k * vx.data()[i];
            // Row and column errors are added, so 1 in each is already too far. A vector beyond
            // the limit is left as it was, while one at exactly 1.5 still snaps.
            if (std::abs(o.dy.data()[i] - predictedY) + std::abs(o.dx.data()[i] - predictedX) > 1.5f) continue;
            o.dy.data()[i] = predictedY;
            o.dx.data()[i] = predictedX;
        }
    }
}

}  // namespace zel
