#pragma once
#include <cstdint>
#include <vector>

#include "decoders/source_field.h"
#include "metadata/core.h"
#include "output/component_frame.h"

namespace tsr::decoders {

// A chroma decoder: built by the registry, configured once with the capture's parameters, then
// fed batches of fields. One instance is used by one thread at a time.
class Decoder {
public:
    struct Configuration {
        metadata::VideoParameters videoParameters;
    };

    virtual ~Decoder() = default;

    // Keeps the parameters and sizes internal state; false when the video system is not handled.
    virtual bool configure(const metadata::VideoParameters& videoParameters) = 0;

    // Whole frames needed before the first and after the last requested frame; ask after configure.
    virtual int32_t getLookBehind() const { return 0; }
    virtual int32_t getLookAhead() const { return 0; }
    // Frames apart whose decodes on one instance share work, the later reusing what the instance
    // kept from the earlier: callers decoding a run of frames gain by giving an instance every
    // stride-th one.
    virtual int32_t getReuseStride() const { return 1; }
    // From here on shares what it keeps for later frames with `first`, an instance of the same kind
    // and configuration used by other threads, so that a frame may reuse what another instance kept.
    virtual void shareKeptWork(Decoder& /*first*/) {}

    // inputFields holds look-behind, requested and look-ahead frames, two fields each, first field
    // first; the requested ones are [startIndex, endIndex). Fills one component frame per
    // requested frame. Throws std::runtime_error on input it cannot decode.
    virtual void decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                              std::vector<output::ComponentFrame>& componentFrames) = 0;
};

// Throws std::runtime_error unless the requested fields exist, their count is even, the active
// window lies inside the field geometry and every requested field holds a whole field. Sizes
// componentFrames to one per requested frame.
void checkDecodeRequest(const metadata::VideoParameters& videoParameters, const std::vector<SourceField>& inputFields,
                        int32_t startIndex, int32_t endIndex, std::vector<output::ComponentFrame>& componentFrames);

}  // namespace tsr::decoders
