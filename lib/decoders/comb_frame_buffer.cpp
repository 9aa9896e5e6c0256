#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "base/log.h"
#include "decoders/chroma_filters.h"
#include "decoders/comb.h"
#include "decoders/comb_kernels.h"
#include "decoders/luma_noise_reduction.h"
#include "decoders/ntsc_burst.h"
#include "output/frame_canvas.h"

namespace tsr::decoders::comb {
namespace {

// Zero samples right of each row: the 3-D comb reads up to two samples past activeVideoEnd plus
// one more for its three-sample sums, and activeVideoEnd may be the field width.
constexpr int32_t kRightMargin = 4;
constexpr double kRejectedPenalty = 1000.0;

int32_t mod4(int32_t value) { return ((value % 4) + 4) % 4; }

// The threshold of a noise-reduction level in IRE; levels that are not positive switch it off.
double coringThreshold(double level, double irescale) { return level > 0.0 ? level * irescale : 0.0; }

}  // namespace

using output::ComponentFrame;

Comb::FrameBuffer::FrameBuffer(const metadata::VideoParameters& videoParameters, const Configuration& configuration)
    : params_(&videoParameters),
      config_(&configuration),
      frameHeight_(2 * videoParameters.fieldHeight - 1),
      // Integer division as the level scale is defined; a degenerate capture still gets a
      // non-zero scale so that no penalty divides by zero.
      irescale_(std::max((videoParameters.white16bIre - videoParameters.black16bIre) / 100, 1)),
      stride_(videoParameters.fieldWidth + kRightMargin) {
    const size_t planeSize = static_cast<size_t>(frameHeight_) * stride_;
    raw_.assign(planeSize, 0);
    // Zero once: only active samples are ever written, and the comb reads the zeros around them.
    for (std::vector<double>& plane : clp_) plane.assign(planeSize, 0.0);
    for (auto* row : {&zeroRow_, &lumaRef_, &lumaDiff_, &chromaSum_, &bestPenalty_, &bestIndex_}) {
        row->assign(stride_, 0.0);
    }
    demodI_.assign(stride_, 0.0F);
    demodQ_.assign(stride_, 0.0F);
    carriesI_.resize(stride_);
    carriesQ_.resize(stride_);
    for (int32_t h = 0; h < stride_; ++h) {
        carriesI_[h] = std::array{0.0, -1.0, 0.0, 1.0}[h % 4];
        carriesQ_[h] = std::array{1.0, 0.0, -1.0, 0.0}[h % 4];
    }
}

void Comb::FrameBuffer::weaveField(const SourceField& field, int32_t parity) {
    const int32_t width = params_->fieldWidth;
    if (field.data.size() < static_cast<size_t>(width) * params_->fieldHeight) {
        throw std::runtime_error("Comb: field data is shorter than the field geometry");
    }
    for (int32_t line = 0; 2 * line + parity < frameHeight_; ++line) {
        const uint16_t* src = field.data.data() + static_cast<size_t>(line) * width;
        uint16_t* dst = raw_.data() + rowOffset(2 * line + parity);
        std::copy(src, src + width, dst);
        std::fill(dst + width, dst + stride_, src[width - 1]);
    }
    fieldPhaseId_[parity] = field.field.fieldPhaseID;
}

void Comb::FrameBuffer::loadFields(const SourceField& firstField, const SourceField& secondField) {
    // A field that throws leaves the buffer holding nothing it could be taken for.
    contents_ = Contents::Nothing;
    weaveField(firstField, 0);
    weaveField(secondField, 1);
    contents_ = Contents::Fields;
    restartSplits();
    frame_ = nullptr;
}

void Comb::FrameBuffer::loadBlank() {
    std::fill(raw_.begin(), raw_.end(), static_cast<uint16_t>(std::clamp(params_->black16bIre, 0, 65535)));
    fieldPhaseId_ = {-1, -1};
    contents_ = Contents::Blank;
    restartSplits();
    frame_ = nullptr;
}

void Comb::FrameBuffer::restartSplits() {
    next1DRow_ = params_->firstActiveFrameLine;
    next2DRow_ = params_->firstActiveFrameLine;
}

bool Comb::FrameBuffer::holdsField(const SourceField& field, int32_t parity) const {
    const int32_t width = params_->fieldWidth;
    if (field.field.fieldPhaseID != fieldPhaseId_[parity] ||
        field.data.size() < static_cast<size_t>(width) * params_->fieldHeight) {
        return false;
    }
    for (int32_t line = 0; 2 * line + parity < frameHeight_; ++line) {
        const uint16_t* src = field.data.data() + static_cast<size_t>(line) * width;
        if (!std::equal(src, src + width, rawRow(2 * line + parity))) return false;
    }
    return true;
}

bool Comb::FrameBuffer::holds(const SourceField& firstField, const SourceField& secondField) const {
    return contents_ == Contents::Fields && holdsField(firstField, 0) && holdsField(secondField, 1);
}

bool Comb::FrameBuffer::isPositivePhase(int32_t row) const {
    const int32_t id = fieldPhaseId_[row & 1];
    const bool oddLine = ((row / 2) & 1) != 0;
    return (id == 1 || id == 4) != oddLine;
}

double Comb::FrameBuffer::lineSign(int32_t row) const { return isPositivePhase(row) ? -1.0 : 1.0; }

bool Comb::FrameBuffer::isActiveRow(int32_t row) const {
    return row >= params_->firstActiveFrameLine && row <= params_->lastActiveFrameLine;
}

const double* Comb::FrameBuffer::chromaRow(int32_t row) const { return clpRow(config_->dimensions - 1, row); }

void Comb::FrameBuffer::split1D() {
    for (int32_t row = params_->firstActiveFrameLine; row <= params_->lastActiveFrameLine; ++row) split1DRow(row);
}

void Comb::FrameBuffer::split2D() {
    for (int32_t row = params_->firstActiveFrameLine; row <= params_->lastActiveFrameLine; ++row) split2DRow(row);
}

void Comb::FrameBuffer::split(int32_t dimensions) { splitThrough(params_->lastActiveFrameLine, dimensions); }

// Each row's 2-D split follows the 1-D split of the row two below, the last it reads, so the
// 1-D rows are still in cache when the 2-D split reads them.
void Comb::FrameBuffer::splitThrough(int32_t row, int32_t dimensions) {
    const int32_t last = params_->lastActiveFrameLine;
    const int32_t oneDThrough = std::min(dimensions >= 2 ? row + 2 : row, last);
    for (; next1DRow_ <= oneDThrough; ++next1DRow_) split1DRow(next1DRow_);
    if (dimensions < 2) return;
    for (; next2DRow_ <= std::min(row, last); ++next2DRow_) split2DRow(next2DRow_);
}

void Comb::FrameBuffer::split1DRow(int32_t row) {
    kernels::split1DRow(rawRow(row), writableClpRow(0, row), params_->activeVideoStart, params_->activeVideoEnd);
}

void Comb::FrameBuffer::split2DRow(int32_t row) {
    const double* previous = isActiveRow(row - 2) ? clpRow(0, row - 2) : zeroRow_.data();
    const double* next = isActiveRow(row + 2) ? clpRow(0, row + 2) : zeroRow_.data();
    kernels::split2DRow(previous, clpRow(0, row), next, writableClpRow(1, row), params_->activeVideoStart,
                        params_->activeVideoEnd, irescale_);
}

void Comb::FrameBuffer::split3D(int32_t row, const FrameBuffer& previous, const FrameBuffer& next) {
    chooseCandidates(row, previous, next);
    kernels::combine3DRow(clpRow(0, row), clpRow(1, row), bestIndex_.data(), candidateRows_.data() + 4,
                          writableClpRow(2, row), params_->activeVideoStart, params_->activeVideoEnd);
}

void Comb::FrameBuffer::getCandidate(int32_t row, const FrameBuffer& candidate, int32_t candidateRow, int32_t offset,
                                     double adjustment, double index) {
    const int32_t start = params_->activeVideoStart;
    const int32_t end = params_->activeVideoEnd;
    const bool active = isActiveRow(candidateRow);
    // The candidate must carry the opposite subcarrier phase, so that the difference of the two
    // is twice the chroma; the offset is even, so this holds for the whole row or not at all.
    const int32_t want = mod4(2 + (isPositivePhase(row) ? 2 : 0));
    const int32_t have = mod4((candidate.isPositivePhase(candidateRow) ? 2 : 0) + offset);
    if (!active || want != have) {
        // Zero terms at zero scale leave exactly the rejection penalty.
        kernels::keepBetterCandidateRow(zeroRow_.data(), zeroRow_.data(), 0.0, 0.0, kRejectedPenalty, index,
                                        bestPenalty_.data(), bestIndex_.data(), start, end);
        return;
    }
    const double* lumaDiff = lumaDiff_.data();
    const double* chromaSum = chromaSum_.data();
    if (&candidate == this && candidateRow == row && offset == 2 && termsOfLeft_) {
        // The terms of the sample two to the right are those of the one two to the left, seen
        // from the other side: |a - b| and |a + b| do not depend on the order.
        lumaDiff += 2;
        chromaSum += 2;
    } else {
        // The left neighbour's terms reach two samples further, for the right neighbour.
        const bool left = &candidate == this && candidateRow == row && offset == -2;
        kernels::candidateTermsRow(lumaRef_.data(), clpRow(1, row), candidate.rawRow(candidateRow) + offset,
                                   candidate.clpRow(1, candidateRow) + offset, start - 1, end + (left ? 3 : 1),
                                   lumaDiff_.data(), chromaSum_.data());
        termsOfLeft_ = left;
    }
    kernels::keepBetterCandidateRow(lumaDiff, chromaSum, 1.0 / (3.0 * irescale_), 0.28 / (2.0 * irescale_),
                                    adjustment * config_->chromaWeight, index, bestPenalty_.data(),
                                    bestIndex_.data(), start, end);
}

void Comb::FrameBuffer::chooseCandidates(int32_t row, const FrameBuffer& previous, const FrameBuffer& next) {
    struct Candidate {
        const FrameBuffer* buffer;
        int32_t row;
        int32_t offset;
        double adjustment;
    };
    const double a = config_->adaptThreshold;
    // The other field's neighbours come from whichever frame holds them with opposite phase.
    const bool aboveInPhase = isPositivePhase(row) == isPositivePhase(row - 1);
    const std::array<Candidate, kCandidates> candidates{{
        {this, row, -2, 0.0},
        {this, row, 2, 0.0},
        {this, row - 2, 0, -2.0 * a},
        {this, row + 2, 0, -2.0 * a},
        {aboveInPhase ? &previous : this, row - 1, 0, -4.0 * a},
        {aboveInPhase ? this : &next, row + 1, 0, -4.0 * a},
        {&previous, row, 0, -6.0 * a},
        {&next, row, 0, -6.0 * a},
    }};
    const int32_t start = params_->activeVideoStart;
    const int32_t end = params_->activeVideoEnd;
    if (config_->adaptive) {
        // Every candidate beats an infinite penalty, so the first one starts the choice.
        std::fill(bestPenalty_.begin() + start, bestPenalty_.begin() + end, std::numeric_limits<double>::infinity());
        kernels::lumaRow(rawRow(row), clpRow(1, row), start - 3, end + 3, lumaRef_.data());
        termsOfLeft_ = false;
        for (int32_t k = 0; k < kCandidates; ++k) {
            const Candidate& c = candidates[k];
            getCandidate(row, *c.buffer, c.row, c.offset, c.adjustment, k);
        }
    } else {
        std::fill(bestIndex_.begin() + start, bestIndex_.begin() + end, 6.0);
    }
    for (size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& c = candidates[k];
        candidateRows_[k] = (isActiveRow(c.row) ? c.buffer->clpRow(0, c.row) : zeroRow_.data()) + c.offset;
    }
}

void Comb::FrameBuffer::getBestCandidate(int32_t row, const FrameBuffer& previous, const FrameBuffer& next,
                                         int8_t* index, double* sample) {
    chooseCandidates(row, previous, next);
    for (int32_t h = params_->activeVideoStart; h < params_->activeVideoEnd; ++h) {
        const auto k = static_cast<size_t>(bestIndex_[h]);
        index[h] = static_cast<int8_t>(k);
        sample[h] = candidateRows_[k][h];
    }
}

void Comb::FrameBuffer::splitIQ(int32_t row) {
    const int32_t start = params_->activeVideoStart;
    const int32_t end = params_->activeVideoEnd;
    const uint16_t* raw = rawRow(row);
    double* y = frame_->yRow(row);
    for (int32_t h = start; h < end; ++h) y[h] = raw[h];
    kernels::demodulateRow(chromaRow(row), carriesI_.data(), carriesQ_.data(), lineSign(row), demodI_.data(),
                           demodQ_.data(), start, end);
}

void Comb::FrameBuffer::adjustY(int32_t row) {
    kernels::remodulateSubtractRow(carriesI_.data(), carriesQ_.data(), lineSign(row), demodI_.data(),
                                   demodQ_.data(), frame_->yRow(row), params_->activeVideoStart,
                                   params_->activeVideoEnd);
}

void Comb::FrameBuffer::splitIQlocked(int32_t row) {
    const uint16_t* raw = rawRow(row);
    const BurstPhase burst = detectBurst({raw, static_cast<size_t>(params_->fieldWidth)}, *params_);
    // The colour differences of the last active sample would fall outside the active span, which
    // the chroma filter treats as zero anyway, so they are dropped.
    kernels::demodulateLockedRow(raw, chromaRow(row), carriesI_.data(), carriesQ_.data(), burst.bs, burst.bc,
                                 frame_->yRow(row), demodI_.data(), demodQ_.data(), params_->activeVideoStart,
                                 params_->activeVideoEnd);
}

void Comb::FrameBuffer::filterIQ(int32_t row) {
    static const filter::SymmetricFIRFilter lowPass{filter::c_colorlp_b};
    const int32_t start = params_->activeVideoStart;
    const int32_t count = params_->activeVideoEnd - start;
    lowPass.apply(demodI_.data() + start, frame_->uRow(row) + start, count);
    lowPass.apply(demodQ_.data() + start, frame_->vRow(row) + start, count);
}

void Comb::FrameBuffer::doCNR(int32_t row) {
    const double threshold = coringThreshold(config_->cNRLevel, irescale_);
    if (threshold == 0.0) return;
    for (double* plane : {frame_->uRow(row), frame_->vRow(row)}) {
        filter::coredHighPassSubtract(filter::c_nrc, plane, params_->activeVideoStart, params_->activeVideoEnd,
                                      threshold, filterScratch_);
    }
}

void Comb::FrameBuffer::doYNR(int32_t row) {
    const double threshold = coringThreshold(config_->yNRLevel, irescale_);
    if (threshold == 0.0) return;
    filter::coredHighPassSubtract(filter::f_nrpal, frame_->yRow(row), params_->activeVideoStart,
                                  params_->activeVideoEnd, threshold, filterScratch_);
}

void Comb::FrameBuffer::transformIQ(int32_t row, double gain, double phaseDegrees) {
    const double theta = (33.0 + phaseDegrees) * std::numbers::pi / 180.0;
    kernels::rotateRow(frame_->uRow(row), frame_->vRow(row), std::cos(theta), std::sin(theta), gain,
                       params_->activeVideoStart, params_->activeVideoEnd);
}

void Comb::FrameBuffer::overlayMap(const FrameBuffer& previous, const FrameBuffer& next) {
    log::debug() << "Comb::FrameBuffer::overlayMap(): Overlaying map onto output";
    const output::FrameCanvas canvas(*frame_, *params_, config_->colorConversion);
    // Same line, same field, other field, previous frame, next frame.
    const std::array<output::FrameCanvas::Colour, kCandidates> colours{
        canvas.rgb(65280, 32768, 32768), canvas.rgb(65280, 32768, 32768), canvas.rgb(65280, 65280, 32768),
        canvas.rgb(65280, 65280, 32768), canvas.rgb(32768, 65280, 32768), canvas.rgb(32768, 65280, 32768),
        canvas.rgb(32768, 32768, 65280), canvas.rgb(65280, 32768, 65280),
    };
    for (int32_t row = params_->firstActiveFrameLine; row <= params_->lastActiveFrameLine; ++row) {
        chooseCandidates(row, previous, next);
        double* u = frame_->uRow(row);
        double* v = frame_->vRow(row);
        for (int32_t h = params_->activeVideoStart; h < params_->activeVideoEnd; ++h) {
            const auto& colour = colours[static_cast<size_t>(bestIndex_[h])];
            u[h] = colour.u;
            v[h] = colour.v;
        }
    }
}

}  // namespace tsr::decoders::comb
