#include <algorithm>

#include "decoders/zel_decoder.h"
#include "decoders/zel_input.h"
#include "decoders/zel_output.h"
#include "engine/colour.h"
#include "engine/lockin.h"
#include "engine/subcarrier.h"

namespace tsr::decoders::zel {
namespace {

// The blank fields the decode path puts where a capture has no frame (before its first, after its
// last, or unreadable) hold one value throughout; a real field always has sync.
bool isBlank(const SourceField& field) {
    return std::all_of(field.data.begin(), field.data.end(), [&](uint16_t s) { return s == field.data.front(); });
}

}  // namespace

ZelDecoder::WindowFieldCache ZelDecoder::windowField(const SourceField& field, int32_t parity) {
    for (WindowFieldCache& kept : lastWindow_) {
        if (kept.parity != parity || kept.samples != field.data) continue;
        WindowFieldCache f = std::move(kept);
        kept.parity = -1;  // taken
        return f;
    }
    const ::zel::FieldInput input{fieldToIre(field.data, configuration_.videoParameters), parity == 0};
    WindowFieldCache f;
    f.samples = field.data;
    f.parity = parity;
    f.burstIre = ::zel::BurstAmplitudeIre(input.samples, geometry_);
    f.observation = ::zel::PrepareFieldObs(input, geometry_, config_, parity);
    f.prepared = engine_->PrepareWindowField(f.observation, geometry_, config_);
    return f;
}

void ZelDecoder::decodeFrames3d(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                                std::vector<output::ComponentFrame>& componentFrames) {
    const metadata::VideoParameters& p = configuration_.videoParameters;
    // The window: the requested fields and the real fields around them. A blank neighbour would
    // only be compared with and then distrusted; without it the edge fields have fewer neighbours.
    int32_t first = startIndex;
    int32_t last = endIndex;
    while (first > 0 && !isBlank(inputFields[first - 1])) --first;
    while (last < static_cast<int32_t>(inputFields.size()) && !isBlank(inputFields[last])) ++last;

    std::vector<WindowFieldCache> window;
    for (int32_t i = first; i < last; ++i) window.push_back(windowField(inputFields[i], (i + startIndex) % 2));
    std::vector<::zel::FieldObs> observations;
    std::vector<::zel::FieldObs> sources;
    std::vector<::zel::DecodedField> inits;
    std::vector<float> burst;
    for (WindowFieldCache& f : window) {
        observations.push_back(std::move(f.observation));
        sources.push_back(std::move(f.prepared.source));
        inits.push_back(std::move(f.prepared.init));
        burst.push_back(f.burstIre);
    }
    const std::vector<::zel::DecodedField> decoded =
        ::zel::DecodePreparedWindow(observations, sources, inits, geometry_, config_, nullptr);
    // The window's fields are kept for the next call; nothing of the decode is in them.
    for (size_t k = 0; k < window.size(); ++k) {
        window[k].observation = std::move(observations[k]);
        window[k].prepared = {std::move(sources[k]), std::move(inits[k])};
    }
    lastWindow_ = std::move(window);

    const float nominal = ::zel::NominalBurstIre(geometry_.system);
    for (int32_t j = startIndex; j + 1 < endIndex; j += 2) {
        const int32_t local = j - first;
        const double acc = config_.acc ? ::zel::AccGain(0.5f * (burst[local] + burst[local + 1]), nominal) : 1.0;
        writeComponentFrame(p, settings_.chromaGain * acc, [&](int32_t k) {
            const ::zel::DecodedField& field = decoded[local + k % 2];
            const int32_t row = k / 2 - geometry_.firstActiveFieldLine;
            if (row < 0 || row >= field.luma.height()) return DecodedRow{};
            return DecodedRow{field.luma.row(row), field.chroma.row(row), field.luma.width()};
        }, componentFrames[(j - startIndex) / 2]);
    }
}

}  // namespace tsr::decoders::zel
