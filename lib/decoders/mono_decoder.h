#pragma once
#include <vector>

#include "decoders/decoder.h"

namespace tsr::decoders::mono {

// Luma only: copies the active samples of both fields into Y (the subcarrier stays in the
// picture), then optionally cores away high-frequency noise.
class MonoDecoder : public Decoder {
public:
    struct MonoConfiguration {
        double yNRLevel = 0.0;  // IRE
        metadata::VideoParameters videoParameters;
        // Frames without U and V, for callers that read no chroma: a decode then writes a third of
        // the memory, which is most of its cost.
        bool lumaOnlyFrames = false;
    };

    explicit MonoDecoder(const MonoConfiguration& configuration);
    ~MonoDecoder() override = default;

    bool configure(const metadata::VideoParameters& videoParameters) override;
    bool updateConfiguration(const metadata::VideoParameters& videoParameters, const MonoConfiguration& configuration);
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

    // Luma noise reduction of one frame, in place.
    void doYNR(output::ComponentFrame& frame);

    const MonoConfiguration& configuration() const { return config_; }

private:
    MonoConfiguration config_;
    std::vector<double> scratch_;
};

}  // namespace tsr::decoders::mono
