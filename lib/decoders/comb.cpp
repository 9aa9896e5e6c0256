#include "decoders/comb.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "base/log.h"
#include "decoders/decoder.h"
#include "decoders/nntransform3d_fft_cpu.h"

namespace tsr::decoders::comb {
namespace {

constexpr int32_t kMaxFrameWidth = 910;
constexpr int32_t kMaxFrameHeight = 525;
constexpr int32_t kMinActiveVideoStart = 16;

}  // namespace

Comb::Comb() = default;
Comb::~Comb() = default;

bool Comb::updateConfiguration(const metadata::VideoParameters& videoParameters,
                               const Configuration& configuration) {
    if (videoParameters.fieldWidth > kMaxFrameWidth) {
        log::fail().separator("") << "Comb: frame width " << videoParameters.fieldWidth << " exceeds the maximum of "
                                  << kMaxFrameWidth;
        return false;
    }
    if (2 * videoParameters.fieldHeight - 1 > kMaxFrameHeight) {
        log::fail().separator("") << "Comb: frame height " << 2 * videoParameters.fieldHeight - 1
                                  << " exceeds the maximum of " << kMaxFrameHeight;
        return false;
    }
    if (videoParameters.activeVideoStart < kMinActiveVideoStart) {
        log::fail().separator("") << "Comb: activeVideoStart " << videoParameters.activeVideoStart
                                  << " must be at least " << kMinActiveVideoStart;
        return false;
    }
    if (configuration.dimensions < 1 || configuration.dimensions > 3) {
        log::fail().separator("") << "Comb: dimensions " << configuration.dimensions << " must be 1, 2 or 3";
        return false;
    }
    if (std::fabs(videoParameters.sampleRate / videoParameters.fSC - 4.0) > 1e-6) {
        log::warn() << "Data is not in 4fsc sample rate, color decoding will not work properly!";
    }
    videoParameters_ = videoParameters;
    configuration_ = configuration;
    for (auto& buffer : buffers_) buffer.reset();
    nnWorkspace_.reset();
    configured_ = true;
    return true;
}

void Comb::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                        std::vector<output::ComponentFrame>& componentFrames) {
    if (!configured_) throw std::runtime_error("Comb: decodeFrames called before a successful configuration");
    checkDecodeRequest(videoParameters_, inputFields, startIndex, endIndex, componentFrames);
    const int32_t dimensions = configuration_.dimensions;
    const int32_t buffersUsed = dimensions == 3 ? 3 : 1;
    for (int32_t i = 0; i < buffersUsed; ++i) {
        if (!buffers_[i]) buffers_[i] = std::make_unique<FrameBuffer>(videoParameters_, configuration_);
    }

    const auto load = [&](FrameBuffer& buffer, int32_t firstField) { loadFrame(buffer, inputFields, firstField); };
    if (dimensions == 3 && configuration_.nnTransform) {
        decodeFramesNn(inputFields, startIndex, endIndex, componentFrames);
        return;
    }

    if (dimensions < 3) {
        for (int32_t t = startIndex; t < endIndex; t += 2) {
            load(*buffers_[0], t);
            decodeFrame(*buffers_[0], *buffers_[0], *buffers_[0], componentFrames[(t - startIndex) / 2]);
        }
        return;
    }
    // Three buffers rotate through the roles previous, current and next, so every frame is
    // loaded and split once however many frames the batch holds.
    FrameBuffer* previous = buffers_[0].get();
    FrameBuffer* current = buffers_[1].get();
    FrameBuffer* next = buffers_[2].get();
    for (int32_t t = startIndex - 4; t < endIndex; t += 2) {
        FrameBuffer* oldest = previous;
        previous = current;
        current = next;
        next = oldest;
        // A batch of one frame shares two of its three frames with the batch before: a buffer
        // not yet loaded in this batch (both others before the first load, the previous one
        // before the second) may already hold the frame and its splits.
        const int32_t loadsBefore = (t - (startIndex - 4)) / 2;
        const std::array<FrameBuffer**, 2> spares{&previous, &current};
        for (int32_t i = 0; i < 2 - loadsBefore; ++i) {
            if (holdsFrame(**spares[i], inputFields, t + 2)) {
                std::swap(*spares[i], next);
                break;
            }
        }
        load(*next, t + 2);
        if (t >= startIndex) decodeFrame(*previous, *current, *next, componentFrames[(t - startIndex) / 2]);
    }
}

bool Comb::holdsFrame(const FrameBuffer& buffer, const std::vector<SourceField>& inputFields,
                      int32_t firstField) const {
    if (firstField >= 0 && static_cast<size_t>(firstField) + 1 < inputFields.size()) {
        return buffer.holds(inputFields[firstField], inputFields[firstField + 1]);
    }
    return buffer.holdsBlank();
}

// A frame outside the input (a direct caller gave no look-behind or look-ahead) is black. The
// splits depend only on the samples and the configuration, so a buffer that already holds the
// frame keeps them.
void Comb::loadFrame(FrameBuffer& buffer, const std::vector<SourceField>& inputFields, int32_t firstField) {
    if (holdsFrame(buffer, inputFields, firstField)) {
        buffer.detachFrame();
        return;
    }
    if (firstField >= 0 && static_cast<size_t>(firstField) + 1 < inputFields.size()) {
        buffer.loadFields(inputFields[firstField], inputFields[firstField + 1]);
    } else {
        buffer.loadBlank();
    }
    // Neighbours of a 3-D decode are read whole; one or two dimensions split as they decode.
    if (configuration_.dimensions == 3) buffer.split(configuration_.dimensions);
}

void Comb::decodeFrame(FrameBuffer& previous, FrameBuffer& current, FrameBuffer& next,
                       output::ComponentFrame& componentFrame) {
    const bool threeD = configuration_.dimensions == 3;
    // Every row stage below writes luma and both colour differences over the whole active window.
    const output::PlaneWindow written = output::activeWindow(videoParameters_);
    componentFrame.init(videoParameters_, false, written, written);
    current.setComponentFrame(componentFrame);
    for (int32_t row = videoParameters_.firstActiveFrameLine; row <= videoParameters_.lastActiveFrameLine; ++row) {
        current.splitThrough(row, configuration_.dimensions);
        if (threeD && !configuration_.nnTransform) current.split3D(row, previous, next);
        if (configuration_.phaseCompensation) {
            current.splitIQlocked(row);
        } else {
            current.splitIQ(row);
            current.adjustY(row);
        }
        current.filterIQ(row);
        current.doCNR(row);
        current.doYNR(row);
        current.transformIQ(row, configuration_.chromaGain, configuration_.chromaPhase);
    }
    if (threeD && configuration_.showMap) current.overlayMap(previous, next);
}

}  // namespace tsr::decoders::comb
