#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/comb.h"
#include "decoders/decoder.h"
#include "decoders/registry.h"

namespace tsr::decoders::comb {

// The decoder of the NTSC comb kinds: accepts NTSC captures and hands everything to its Comb.
class NtscDecoder : public Decoder {
public:
    explicit NtscDecoder(const Comb::Configuration& combConfiguration);
    ~NtscDecoder() override = default;

    bool configure(const metadata::VideoParameters& videoParameters) override;
    int32_t getLookBehind() const override { return combConfig_.getLookBehind(); }
    int32_t getLookAhead() const override { return combConfig_.getLookAhead(); }
    void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                      std::vector<output::ComponentFrame>& componentFrames) override;

    const Comb::Configuration& combConfiguration() const { return combConfig_; }
    // The model of "nntransform3d", handed to the comb.
    void setNnModel(std::shared_ptr<nn::InferenceEngine> engine) { comb_.setNnModel(std::move(engine)); }

private:
    Configuration config_;
    Comb::Configuration combConfig_;
    Comb comb_;
};

// The comb configuration of an NTSC kind ("ntsc1d" .. "ntsc3dnoadapt", "nntransform3d") from the
// caller's options, unset options taking their defaults.
Comb::Configuration combConfigurationFor(int32_t kind, const registry::OptionMaps& maps);

// A new unconfigured NtscDecoder for one of those kinds.
std::unique_ptr<Decoder> buildNtscDecoder(int32_t kind, const registry::OptionMaps& maps);

}  // namespace tsr::decoders::comb
