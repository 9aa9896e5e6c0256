#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decoders/source_field.h"
#include "metadata/core.h"
#include "output/color_conversion.h"
#include "output/component_frame.h"

namespace tsr::nn {
class InferenceEngine;
}
namespace tsr::decoders::nntransform3d {
class Workspace;
}

namespace tsr::decoders::comb {

// Separates luma and chroma of NTSC frames sampled at 4fsc with a 1-D, 2-D or adaptive 3-D comb,
// demodulates the chroma to I/Q and rotates it into U/V.
class Comb {
public:
    struct Configuration {
        double chromaGain = 1.0;
        double chromaPhase = 0.0;  // degrees
        color::ColorConversion colorConversion =
            color::resolveColorConversion(color::ColorDifferencePrecision::Modern,
                                          color::BroadcastScalingPrecision::Scientific);
        int32_t dimensions = 2;  // 1, 2 or 3
        bool adaptive = true;
        bool showMap = false;
        bool phaseCompensation = false;
        double cNRLevel = 0.0;  // IRE
        double yNRLevel = 0.0;  // IRE
        double adaptThreshold = 1.0;
        double chromaWeight = 1.0;
        bool nnTransform = false;
        double nnInputMagnitudeScale = 1.0;

        int32_t getLookBehind() const { return dimensions == 3 ? 1 : 0; }
        int32_t getLookAhead() const { return dimensions == 3 ? 1 + (nnTransform ? 1 : 0) : 0; }
    };

    class FrameBuffer;

    Comb();
    ~Comb();
    Comb(const Comb&) = delete;
    Comb& operator=(const Comb&) = delete;

    // Refuses frames wider than 910 samples, taller than 525 rows, or with an active window
    // starting before sample 16 (the comb reads samples left of it); warns when not 4fsc.
    bool updateConfiguration(const metadata::VideoParameters& videoParameters, const Configuration& configuration);

    // Fields as the decode path assembles them (look-behind, requested, look-ahead frames); fills
    // one frame per requested frame. Throws std::runtime_error when unconfigured or when a field
    // needed does not hold a whole field of samples.
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames);

    const Configuration& configuration() const { return configuration_; }
    // The model of the NN-assisted 3-D chroma ("nntransform3d"); may be shared with other combs.
    void setNnModel(std::shared_ptr<nn::InferenceEngine> engine) { engine_ = std::move(engine); }

private:
    void decodeFrame(FrameBuffer& previous, FrameBuffer& current, FrameBuffer& next,
                     output::ComponentFrame& componentFrame);
    // Loads the frame whose first field is inputFields[firstField] (black outside the input) and
    // runs the whole-frame splits.
    void loadFrame(FrameBuffer& buffer, const std::vector<SourceField>& inputFields, int32_t firstField);
    // Whether the buffer already holds that frame exactly as loadFrame would load it.
    bool holdsFrame(const FrameBuffer& buffer, const std::vector<SourceField>& inputFields, int32_t firstField) const;
    // The batch of "nntransform3d" (its own file): 3-D chroma from model-gained space-time tiles.
    void decodeFramesNn(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                        std::vector<output::ComponentFrame>& componentFrames);

    bool configured_ = false;
    Configuration configuration_;
    metadata::VideoParameters videoParameters_;
    // Storage reused between batches; no picture state carries over (every batch reloads).
    std::array<std::unique_ptr<FrameBuffer>, 3> buffers_;
    std::shared_ptr<nn::InferenceEngine> engine_;
    // One model run at a time from this comb.
    std::mutex nnMutex_;
    // Plans and buffers of the NN-assisted 3-D chroma, made on its first batch.
    std::unique_ptr<nntransform3d::Workspace> nnWorkspace_;
};

// The working set of one frame: its raw samples woven into frame rows and the 1-D, 2-D and 3-D
// chroma planes. Planes are indexed [row][sample] with a zero margin right of each row, so the
// comb may read a few samples past activeVideoEnd.
class Comb::FrameBuffer {
public:
    static constexpr int32_t kCandidates = 8;

    FrameBuffer(const metadata::VideoParameters& videoParameters, const Configuration& configuration);

    // Weaves two fields into frame rows; throws std::runtime_error when one is not a whole field.
    void loadFields(const SourceField& firstField, const SourceField& secondField);
    // A black frame with unknown field phases, standing in for a neighbour outside the input.
    void loadBlank();
    // Whether the last load was of exactly these fields (samples and phases), or was blank.
    bool holds(const SourceField& firstField, const SourceField& secondField) const;
    bool holdsBlank() const { return contents_ == Contents::Blank; }

    // Whole-frame splits, run when the frame is loaded.
    void split1D();
    void split2D();
    // What a decoder of that many dimensions needs: split1D, and from two dimensions split2D.
    void split(int32_t dimensions);
    // The same for the rows through `row` only; rows already split are kept, so that a decode
    // may split each row just before it demodulates it, while its neighbours are in cache.
    void splitThrough(int32_t row, int32_t dimensions);

    // Everything after the splits works on one active frame row at a time, so a row stays in
    // cache from the 3-D split to the rotation.
    void split3D(int32_t row, const FrameBuffer& previous, const FrameBuffer& next);

    // Scores one candidate for every active sample h of a row, and makes it (its index and
    // sample) the best where its penalty is strictly lower: the candidate sample lies in
    // `candidate` at candidateRow, sample h + offset. Candidates are offered by chooseCandidates.
    void getCandidate(int32_t row, const FrameBuffer& candidate, int32_t candidateRow, int32_t offset,
                      double adjustment, double index);
    // Index (0..7) and sample of the best candidate for every active sample of a row; arrays are
    // indexed by sample.
    void getBestCandidate(int32_t row, const FrameBuffer& previous, const FrameBuffer& next, int8_t* index,
                          double* sample);

    // The frame the row operations below write; rows outside the active window stay untouched.
    void setComponentFrame(output::ComponentFrame& frame) { frame_ = &frame; }
    void detachFrame() { frame_ = nullptr; }
    // Luma to the frame; I and Q of the row to the buffer's own row, until filterIQ low-passes
    // them into the frame's u and v.
    void splitIQ(int32_t row);
    void splitIQlocked(int32_t row);
    void adjustY(int32_t row);
    void filterIQ(int32_t row);
    void doCNR(int32_t row);
    void doYNR(int32_t row);
    void transformIQ(int32_t row, double gain, double phaseDegrees);
    // Replaces the chroma of the whole frame by the colour of each sample's 3-D candidate.
    void overlayMap(const FrameBuffer& previous, const FrameBuffer& next);

    double irescale() const { return irescale_; }
    const uint16_t* rawRow(int32_t row) const { return raw_.data() + rowOffset(row); }
    const double* clpRow(int32_t plane, int32_t row) const { return clp_[plane].data() + rowOffset(row); }
    // The 3-D chroma of a row, for a 3-D stage computed outside (the NN-assisted one).
    double* chroma3DRow(int32_t row) { return writableClpRow(2, row); }
    // Whether the subcarrier of frame row `row` has positive phase against the sample clock.
    bool isPositivePhase(int32_t row) const;
    bool isActiveRow(int32_t row) const;

private:
    size_t rowOffset(int32_t row) const { return static_cast<size_t>(row) * stride_; }
    double* writableClpRow(int32_t plane, int32_t row) { return clp_[plane].data() + rowOffset(row); }
    const double* chromaRow(int32_t row) const;
    // The demodulation sign of a row: -1 on rows of positive phase.
    double lineSign(int32_t row) const;
    void weaveField(const SourceField& field, int32_t parity);
    void restartSplits();
    void split1DRow(int32_t row);
    void split2DRow(int32_t row);
    // The best candidate of every active sample of a row into bestIndex_, and the candidates'
    // sample rows (shifted by their offsets) into candidateRows_.
    void chooseCandidates(int32_t row, const FrameBuffer& previous, const FrameBuffer& next);
    bool holdsField(const SourceField& field, int32_t parity) const;

    enum class Contents { Nothing, Fields, Blank };

    const metadata::VideoParameters* params_;
    const Configuration* config_;
    int32_t frameHeight_;
    double irescale_;
    int32_t stride_;
    std::vector<uint16_t> raw_;
    std::array<int32_t, 2> fieldPhaseId_{-1, -1};
    Contents contents_ = Contents::Nothing;
    // The first rows not yet split in one and two dimensions.
    int32_t next1DRow_ = 0;
    int32_t next2DRow_ = 0;
    std::array<std::vector<double>, 3> clp_;
    output::ComponentFrame* frame_ = nullptr;

    // Per-row scratch of the 3-D comb and the filters.
    std::vector<double> zeroRow_;
    std::vector<double> lumaRef_;
    std::vector<double> lumaDiff_;
    std::vector<double> chromaSum_;
    // Whether lumaDiff_ and chromaSum_ hold the terms of the left neighbour (candidate 0).
    bool termsOfLeft_ = false;
    std::vector<double> bestPenalty_;
    // Candidate indices as doubles, so that the choice vectorises with the penalties.
    std::vector<double> bestIndex_;
    std::array<const double*, kCandidates> candidateRows_{};
    // I and Q of the row being demodulated, read by the low-pass, which sums in floats.
    std::vector<float> demodI_;
    std::vector<float> demodQ_;
    std::vector<double> filterScratch_;
    // Carrier patterns of period four along a row: the sign with which a sample carries I (and
    // the held Q), and the one with which it carries Q.
    std::vector<double> carriesI_;
    std::vector<double> carriesQ_;
};

}  // namespace tsr::decoders::comb
