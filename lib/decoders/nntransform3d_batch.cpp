// The batch of "nntransform3d": each step transforms the tiles of one frame and the next, so every
// frame gets the tiles it shares with its previous frame (step t - 1) and with its next (step t).
// The step before the first requested frame runs too, from the look-behind frame (or is taken
// from the batch before, when that ended with it), so a frame decodes the same alone and in a batch.
#include <algorithm>
#include <atomic>
#include <utility>

#include "base/log.h"
#include "decoders/comb.h"
#include "decoders/nntransform3d_fft_cpu.h"

namespace tsr::decoders::comb {

namespace {

// clp[2] of every active row: the overlap-added model chroma, or the 2-D chroma when the model did
// not run for this frame (no workspace).
void setChroma3D(Comb::FrameBuffer& buffer, const nntransform3d::Workspace* workspace,
                 const nntransform3d::Accumulator& sums, const metadata::VideoParameters& p) {
    for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
        double* out = buffer.chroma3DRow(row);
        if (!workspace) {
            std::copy(buffer.clpRow(1, row) + p.activeVideoStart, buffer.clpRow(1, row) + p.activeVideoEnd,
                      out + p.activeVideoStart);
            continue;
        }
        workspace->chromaRow(row, sums.chroma.data() + static_cast<size_t>(row) * p.fieldWidth, out);
    }
}

// A frame's samples without the splits: the tiles read nothing else, so only the frames decoded
// are split (just before).
void loadSamples(Comb::FrameBuffer& buffer, const std::vector<SourceField>& inputFields, int32_t firstField) {
    if (firstField >= 0 && static_cast<size_t>(firstField) + 1 < inputFields.size())
        buffer.loadFields(inputFields[firstField], inputFields[firstField + 1]);
    else
        buffer.loadBlank();
}

}  // namespace

void Comb::decodeFramesNn(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                          std::vector<output::ComponentFrame>& componentFrames) {
    const metadata::VideoParameters& p = videoParameters_;
    FrameBuffer* current = buffers_[0].get();
    if (!engine_) {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            log::warn() << "nnTransform3D enabled but no NN session bound; falling back to 2D chroma";
        for (int32_t t = startIndex; t < endIndex; t += 2) {
            loadFrame(*current, inputFields, t);
            setChroma3D(*current, nullptr, {}, p);
            decodeFrame(*current, *current, *current, componentFrames[(t - startIndex) / 2]);
        }
        return;
    }
    if (!nnWorkspace_) nnWorkspace_ = std::make_unique<nntransform3d::Workspace>(p);
    nntransform3d::Workspace& workspace = *nnWorkspace_;
    const size_t planeSize = static_cast<size_t>(2 * p.fieldHeight - 1) * p.fieldWidth;
    FrameBuffer* next = buffers_[1].get();
    nntransform3d::Accumulator* currentSums = &workspace.sums()[0];
    nntransform3d::Accumulator* nextSums = &workspace.sums()[1];
    loadSamples(*current, inputFields, startIndex - 2);
    for (int32_t t = startIndex - 2; t < endIndex; t += 2) {
        loadSamples(*next, inputFields, t + 2);
        // The look-behind frame is not decoded: its half of the inverse is skipped, and the whole
        // step when the batch before ended with it.
        const bool currentWanted = t >= startIndex;
        if (currentWanted || !workspace.takeCarried(*current, *next, engine_.get(), *nextSums)) {
            nextSums->reset(planeSize);
            if (!nntransform3d::split3DnnTransform(workspace, *current, currentWanted ? currentSums : nullptr, *next,
                                                   nextSums, engine_, nnMutex_,
                                                   configuration_.nnInputMagnitudeScale)) {
                currentSums->failed = true;
                nextSums->failed = true;
            }
        }
        if (currentWanted) {
            current->split1D();
            current->split2D();
            setChroma3D(*current, currentSums->failed ? nullptr : &workspace, *currentSums, p);
            decodeFrame(*current, *current, *current, componentFrames[(t - startIndex) / 2]);
        }
        if (t + 2 >= endIndex) workspace.carry(*current, *next, engine_.get(), *nextSums);
        std::swap(current, next);
        std::swap(currentSums, nextSums);
    }
}

}  // namespace tsr::decoders::comb
