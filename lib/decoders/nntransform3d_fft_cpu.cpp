/*
 * Extracts chroma from pairs of successive frames with half-overlapping tiles, each spanning the
 * four fields of a pair. split3DnnTransform gathers windowed tiles into lanes, transforms them by
 * group, scales their spectra with the model's gains and adds the windowed inverses into the sums.
 * A frame's sum is complete only after two steps, one with it as the next frame and one as the
 * current; chromaRow then divides out the window energy. The Workspace holds the buffers that
 * these stages share, and can hand the last step of one batch to the following one.
 */
#include "decoders/nntransform3d_fft_cpu.h"

#include <algorithm>
#include <atomic>

#include "base/log.h"
#include "nn/ort_engine.h"

namespace tsr::decoders::nntransform3d {

namespace {

constexpr int kStep = kRows / 2;  // tile origins step by half a tile, in rows and in samples
// One step serves both axes, and windowEnergy takes kStep * 2 as the window length for both, so
// tiles must have as many rows as samples.
static_assert(kSamples / 2 == kStep);

// exchange returns the former value, so when several threads arrive together only one of them
// logs.
void warnOnce(std::atomic<bool>& warned, const char* message) {
    if (!warned.exchange(true)) log::warn() << message;
}

// Where a tile lies in the frame: its origin and the part of its samples inside the active window.
struct TileArea {
    // Held by reference: an area must not outlive the parameters it was made from.
    const metadata::VideoParameters& p;
    int32_t rowOrigin;
    int32_t sampleOrigin;
    int begin;  // first tile sample inside the window
    int end;    // one past the last

    // The clamps keep begin and end within the tile. A tile starting kStep samples before
    // activeVideoStart gets begin = kStep, so its left half is left out.
    TileArea(const metadata::VideoParameters& params, int32_t row, int32_t sample)
        : p(params),
          rowOrigin(row),
          sampleOrigin(sample),
          begin(std::clamp(params.activeVideoStart - sample, 0, kSamples)),
          end(std::clamp(params.activeVideoEnd - sample, 0, kSamples)) {}

    // The frame row of packed row m of slice d: slice d carries the rows of field d % 2.
    int32_t frameRow(int d, int m) const { return rowOrigin + 2 * m + ((d + rowOrigin) & 1); }
    bool rowActive(int32_t row) const { return row >= p.firstActiveFrameLine && row <= p.lastActiveFrameLine; }
};

// Fills the packed tile with the windowed, mean-removed samples; false when it covers no sample.
bool gatherTile(const TileArea& a, const comb::Comb::FrameBuffer* const buffers[kDepth], const double* windows,
                TileBatch::Real* tile) {
    const uint16_t* raw[kDepth * kPackedRows];
    for (int d = 0; d < kDepth; ++d)
        for (int m = 0; m < kPackedRows; ++m) {
            // With rowOrigin 33 and m = 2, slice 0 gives row 33 + 4 + 1 = 38 and slice 1 gives row
            // 37: even slices stay on even rows whatever the origin's parity.
            const int32_t row = a.frameRow(d, m);
            // Shifted by sampleOrigin, so tile sample c is frame sample sampleOrigin + c. Null
            // marks a row above or below the active picture.
            raw[d * kPackedRows + m] = a.rowActive(row) ? buffers[d]->rawRow(row) + a.sampleOrigin : nullptr;
        }
    return kernels::gatherTile(raw, windows, a.begin, a.end, tile);
}

// The inverse of a tile, windowed again, into the sums of its two frames (null: not wanted).
void scatterTile(const TileArea& a, const TileBatch::Real* result, const double* windows, Accumulator* currentSums,
                 Accumulator* nextSums) {
    double* sums[kDepth * kPackedRows];
    for (int d = 0; d < kDepth; ++d)
        for (int m = 0; m < kPackedRows; ++m) {
            const int32_t row = a.frameRow(d, m);
            // Slices 0 and 1 are the current frame's fields, 2 and 3 the next frame's, in the
            // order in which split3DnnTransform lists its buffers.
            Accumulator* frame = d < 2 ? currentSums : nextSums;
            sums[d * kPackedRows + m] =
                frame && a.rowActive(row)
                    ? frame->chroma.data() + static_cast<size_t>(row) * a.p.fieldWidth + a.sampleOrigin
                    : nullptr;
        }
    kernels::scatterTile(result, windows, a.begin, a.end, sums);
}

// Per frame row (or sample), the squared windows of the tiles over it, summed.
std::vector<double> windowEnergy(int32_t size, int32_t first, int32_t end, const double* window) {
    std::vector<double> energy(static_cast<size_t>(size), 0.0);
    // These origins must match the tile loops of split3DnnTransform, or chromaRow would divide by
    // the wrong weight. Entry `first` gets window[kStep] squared from the tile before it and
    // window[0] squared from the tile starting on it. The squares arise because the window is
    // applied both when gathering and when scattering.
    for (int32_t origin = first - kStep; origin < end; origin += kStep)
        for (int n = 0; n < kStep * 2; ++n)
            if (origin + n >= first && origin + n < end) energy[origin + n] += window[n] * window[n];
    return energy;
}

void copyActive(const comb::Comb::FrameBuffer& frame, const metadata::VideoParameters& p, std::vector<uint16_t>& to) {
    to.clear();
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row)
        to.insert(to.end(), frame.rawRow(row) + p.activeVideoStart, frame.rawRow(row) + p.activeVideoEnd);
}

bool sameActive(const comb::Comb::FrameBuffer& frame, const metadata::VideoParameters& p,
                const std::vector<uint16_t>& samples) {
    const size_t width = static_cast<size_t>(p.activeVideoEnd - p.activeVideoStart);
    // Rejects an empty or differently sized copy before the loop reads through it.
    if (samples.size() != width * static_cast<size_t>(p.lastActiveFrameLine - p.firstActiveFrameLine + 1)) return false;
    const uint16_t* at = samples.data();
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row, at += width)
        if (!std::equal(at, at + width, frame.rawRow(row) + p.activeVideoStart)) return false;
    return true;
}

}  // namespace

// Needed before a frame's first step, as the next frame. Between its two steps the sum must stay
// untouched, since the second adds to the first.
void Accumulator::reset(size_t size) {
    chroma.assign(size, 0.0);
    failed = false;
}

Workspace::Workspace(const metadata::VideoParameters& params)
    : params_(params),
      batch_(params.firstActiveFrameLine & 1, kBatchGroups) {
    const auto& w = getSineWindows();
    const double* rowWindow = w.data();
    const double* sampleWindow = w.data() + kRows;
    const double* depthWindow = w.data() + kRows + kSamples;
    // One window table serves every tile only because row origins differ by multiples of kStep,
    // which must be even to keep this parity.
    const int parity = params.firstActiveFrameLine & 1;
    for (int d = 0; d < kDepth; ++d)
        for (int m = 0; m < kPackedRows; ++m)
            for (int c = 0; c < kSamples; ++c)
                windows_[(d * kPackedRows + m) * kSamples + c] =
                    rowWindow[2 * m + ((d + parity) & 1)] * sampleWindow[c] * depthWindow[d];
    // windowEnergy takes an exclusive end, hence the + 1 on the last active line.
    rowEnergy_ = windowEnergy(2 * params.fieldHeight - 1, params.firstActiveFrameLine, params.lastActiveFrameLine + 1,
                              rowWindow);
    sampleEnergy_ = windowEnergy(params.fieldWidth, params.activeVideoStart, params.activeVideoEnd, sampleWindow);
    // A field is slice `field` when its frame is the current one and slice `field + 2` when it is
    // the next, so both weights count.
    for (int field = 0; field < 2; ++field)
        depthEnergy_[field] = depthWindow[field] * depthWindow[field] + depthWindow[field + 2] * depthWindow[field + 2];
}

void Workspace::chromaRow(int32_t row, const double* sums, double* out) const {
    // A weight this small means no tile reached the sample.
    constexpr double kMinimumWeight = 1e-6;
    const double rowEnergy = rowEnergy_[row];
    const double depthEnergy = depthEnergy_[row & 1];
    for (int32_t x = params_.activeVideoStart; x < params_.activeVideoEnd; ++x) {
        // The window is a product of three factors, so its energy is too. With energies 1.0, 0.5
        // and 1.0, a sum of 600 becomes 1200.
        const double weight = rowEnergy * sampleEnergy_[x] * depthEnergy;
        out[x] = weight > kMinimumWeight ? sums[x] / weight : 0.0;
    }
}

GainModel& Workspace::model(const std::shared_ptr<nn::InferenceEngine>& engine, nn::OrtEngine& ort) {
    // Comparing addresses is enough: the cached model shares ownership of its engine, so no new
    // engine can take that address meanwhile.
    if (!model_ || model_->engine() != engine.get())
        model_ = std::make_unique<GainModel>(engine, ort, kBatchGroups * kLanes);
    return *model_;
}

void Workspace::carry(const comb::Comb::FrameBuffer& current, const comb::Comb::FrameBuffer& next,
                      const nn::InferenceEngine* engine, Accumulator& sums) {
    // Incomplete sums are not kept; the null engine makes the next takeCarried refuse.
    carried_.engine = sums.failed ? nullptr : engine;
    if (!carried_.engine) return;
    copyActive(current, params_, carried_.current);
    copyActive(next, params_, carried_.next);
    // The swap avoids copying a full plane, but leaves older contents in `sums`, which the caller
    // must reset before adding to it again.
    std::swap(carried_.sums, sums);
}

bool Workspace::takeCarried(const comb::Comb::FrameBuffer& current, const comb::Comb::FrameBuffer& next,
                            const nn::InferenceEngine* engine, Accumulator& sums) {
    // The cheap engine tests come first, so samples are compared only when a carried step could
    // apply.
    if (!engine || carried_.engine != engine || !sameActive(current, params_, carried_.current) ||
        !sameActive(next, params_, carried_.next))
        return false;
    std::swap(carried_.sums, sums);
    // A step can be taken once: after the swap carried_.sums holds the caller's old buffer.
    carried_.engine = nullptr;
    return true;
}

bool split3DnnTransform(Workspace& workspace, const comb::Comb::FrameBuffer& current, Accumulator* currentSums,
                        const comb::Comb::FrameBuffer& next, Accumulator* nextSums,
                        const std::shared_ptr<nn::InferenceEngine>& engine, std::mutex& mutex, double inputScale) {
    static std::atomic<bool> warnedNoCpuPath{false};
    // A null engine also yields null here and takes the same fallback.
    auto* ort = dynamic_cast<nn::OrtEngine*>(engine.get());
    if (!ort) {
        warnOnce(warnedNoCpuPath, "nnTransform3D: active engine has no CPU path; falling back to 2D chroma");
        return false;
    }
    const metadata::VideoParameters& p = workspace.params();
    const comb::Comb::FrameBuffer* const buffers[kDepth] = {&current, &current, &next, &next};
    const double* windows = workspace.windows().data();
    TileBatch& batch = workspace.batch();
    try {
        GainModel& model = workspace.model(engine, *ort);
        const bool batched = model.batchTiles() > 1;
        const size_t capacity = static_cast<size_t>(batched ? kBatchGroups : 1) * kLanes;
        std::vector<TileArea> areas;
        areas.reserve(capacity);
        // The forward transform of the last group of `areas`; a model of one tile per run gains
        // its lanes right away, one run each.
        const auto forwardGroup = [&] {
            // The - 1 keeps a just-filled group from counting as the following one. With 8 lanes,
            // 16 tiles give group 1 with 8 lanes, and 19 give group 2 with 3.
            const int group = static_cast<int>((areas.size() - 1) / kLanes);
            const int lanes = static_cast<int>(areas.size()) - group * kLanes;
            batch.forward(inputScale, group);
            for (int lane = 0; lane < lanes; ++lane) {
                batch.modelInput(lane, model.input(batched ? group * kLanes + lane : 0));
                // Without batches every lane uses input slot 0, so its run must finish before the
                // next lane overwrites that slot.
                if (!batched) batch.setGains(lane, model.run(1, mutex));
            }
        };
        // Tiles in order, rows of origins one after another; each frame sample receives its
        // contributions in that order, however many tiles a run gains.
        const auto inverseAll = [&] {
            // One run covers all waiting tiles; its gains are consumed below before another run
            // can overwrite them.
            const float* gains = batched ? model.run(static_cast<int>(areas.size()), mutex) : nullptr;
            for (size_t first = 0; first < areas.size(); first += kLanes) {
                const size_t lanes = std::min<size_t>(kLanes, areas.size() - first);
                if (batched)
                    for (size_t lane = 0; lane < lanes; ++lane)
                        batch.setGains(static_cast<int>(lane), gains + (first + lane) * model.gainStride());
                // Starting at slice 2 skips the current frame's two fields when nobody wants them.
                batch.inverse(currentSums ? 0 : 2, static_cast<int>(first / kLanes));
                for (size_t lane = 0; lane < lanes; ++lane)
                    scatterTile(areas[first + lane], batch.result(static_cast<int>(lane)), windows, currentSums,
                                nextSums);
            }
            areas.clear();
        };
        // Starting half a tile early puts the first active rows and samples under two tiles, like
        // those further in.
        for (int32_t rowOrigin = p.firstActiveFrameLine - kStep; rowOrigin <= p.lastActiveFrameLine; rowOrigin += kStep)
            for (int32_t sampleOrigin = p.activeVideoStart - kStep; sampleOrigin < p.activeVideoEnd;
                 sampleOrigin += kStep) {
                const TileArea area(p, rowOrigin, sampleOrigin);
                // A rejected tile is not added to areas, so the next one overwrites its lane.
                if (!gatherTile(area, buffers, windows, batch.tile(static_cast<int>(areas.size() % kLanes)))) continue;
                areas.push_back(area);
                // capacity is a multiple of kLanes, so the last group is always transformed before
                // inverseAll needs its spectra.
                if (areas.size() % kLanes == 0) forwardGroup();
                if (areas.size() == capacity) inverseAll();
            }
        // A partly filled last group still needs its forward transform; inverseAll then scatters
        // only the lanes in use.
        if (areas.size() % kLanes != 0) forwardGroup();
        if (!areas.empty()) inverseAll();
    } catch (const std::exception& e) {
        // Some tiles may already be in the sums, so the caller has to mark both frames failed, as
        // decodeFramesNn does.
        log::warn() << "nnTransform3D inference failed; falling back to 2D chroma:" << e.what();
        return false;
    }
    return true;
}

}  // namespace tsr::decoders::nntransform3d
