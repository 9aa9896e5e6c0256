// The batch of "nntransform3d": each step transforms the tiles of one frame and the next, so every
// frame gets the tiles it shares with its previous frame (step t - 1) and with its next (step t).
// The step before the first requested frame runs too, from the look-behind frame, so a frame
// decodes the same alone and in a batch.
#include <algorithm>
#include <atomic>
#include <utility>

#include "base/log.h"
#include "decoders/comb.h"
#include "decoders/nntransform3d_fft_cpu.h"

namespace tsr::decoders::comb {

namespace {

// A weight this small means no tile reached the sample.
constexpr double kMinimumWeight = 1e-6;

// clp[2] of every active row: the overlap-added model chroma, or the 2-D chroma when the model did
// not run for this frame.
void setChroma3D(Comb::FrameBuffer& buffer, const nntransform3d::Accumulator* sums,
                 const metadata::VideoParameters& p) {
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
        double* out = buffer.chroma3DRow(row);
        if (!sums) {
            std::copy(buffer.clpRow(1, row) + p.activeVideoStart, buffer.clpRow(1, row) + p.activeVideoEnd,
                      out + p.activeVideoStart);
            continue;
        }
        const size_t offset = static_cast<size_t>(row) * p.fieldWidth;
        for (int32_t x = p.activeVideoStart; x < p.activeVideoEnd; ++x) {
            const double weight = sums->weight[offset + x];
            out[x] = weight > kMinimumWeight ? sums->chroma[offset + x] / weight : 0.0;
        }
    }
}

}  // namespace

void Comb::decodeFramesNn(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                          std::vector<output::ComponentFrame>& componentFrames) {
    const metadata::VideoParameters& p = videoParameters_;
    if (!engine_) {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            log::warn() << "nnTransform3D enabled but no NN session bound; falling back to 2D chroma";
    }
    const size_t planeSize = static_cast<size_t>(2 * p.fieldHeight - 1) * p.fieldWidth;
    FrameBuffer* current = buffers_[0].get();
    FrameBuffer* next = buffers_[1].get();
    nntransform3d::Accumulator currentSums, nextSums;
    loadFrame(*current, inputFields, startIndex - 2);
    currentSums.reset(planeSize);
    for (int32_t t = startIndex - 2; t < endIndex; t += 2) {
        loadFrame(*next, inputFields, t + 2);
        nextSums.reset(planeSize);
        if (engine_ && !nntransform3d::split3DnnTransform(*current, currentSums, *next, nextSums, p, *engine_,
                                                          nnMutex_, configuration_.nnInputMagnitudeScale)) {
            currentSums.failed = true;
            nextSums.failed = true;
        }
        if (t >= startIndex) {
            setChroma3D(*current, engine_ && !currentSums.failed ? &currentSums : nullptr, p);
            decodeFrame(*current, *current, *current, componentFrames[(t - startIndex) / 2]);
        }
        std::swap(current, next);
        std::swap(currentSums, nextSums);
    }
}

}  // namespace tsr::decoders::comb
