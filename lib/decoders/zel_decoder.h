#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/decoder.h"
#include "decoders/registry.h"
#include "engine/config.h"
#include "engine/engine.h"

namespace tsr::decoders::zel {

// The ZEL engine behind the decoder interface: fields to IRE planes, the engine's two-field
// decode, its luma and chroma back into component frames.
class ZelDecoder : public Decoder {
public:
    struct Settings {
        double chromaGain = 1.0;       // "chroma_gain"
        double chromaPhaseDeg = 0.0;   // "chroma_phase_deg"
        int32_t cgIterations = -1;     // "zel_cg_iterations"; -1 keeps the engine's default
        bool temporal = false;         // "zel3d"
        double temporalStrength = 0.0;  // "zel_temporal_strength"
    };

    explicit ZelDecoder(const Settings& settings);
    ~ZelDecoder() override = default;

    bool configure(const metadata::VideoParameters& videoParameters) override;
    int32_t getLookBehind() const override;
    int32_t getLookAhead() const override;
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

    const ::zel::ZelConfig& engineConfig() const { return config_; }
    const ::zel::FieldGeometry& engineGeometry() const { return geometry_; }

private:
    void decodeFrame(const SourceField& first, const SourceField& second, output::ComponentFrame& frame);
    // The temporal kind: every given field in one window decode, the requested frames from it.
    void decodeFrames3d(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                        std::vector<output::ComponentFrame>& componentFrames);

    // A field of the last window with what the window decode made of it on its own: the next
    // window, a frame on, shares most of its fields. Found again by its samples and parity.
    struct WindowFieldCache {
        std::vector<uint16_t> samples;
        int32_t parity = 0;
        float burstIre = 0.0f;
        ::zel::FieldObs observation;
        ::zel::WindowField prepared;
    };
    WindowFieldCache windowField(const SourceField& field, int32_t parity);

    Configuration configuration_;
    Settings settings_;
    std::vector<WindowFieldCache> lastWindow_;
    ::zel::ZelConfig config_;
    ::zel::FieldGeometry geometry_;
    std::unique_ptr<::zel::ZelEngine> engine_;
};

// The two-dimensional or the temporal kind from its options; null for other kinds.
std::unique_ptr<Decoder> buildZelDecoder(int32_t kind, const registry::OptionMaps& maps);

}  // namespace tsr::decoders::zel
