#pragma once
#include <cstdint>

#include "metadata/core.h"

namespace tsr::reader {
class ISource;
}

// Which frames of a capture loadFields replaces by blank fallback fields: those whose field
// numbers the metadata cannot give, or that lie beyond the fields the sample file holds.
namespace tsr::decoders {

struct FrameFieldNumbers {
    int32_t first;
    int32_t second;
};

FrameFieldNumbers frameFieldNumbers(const metadata::LdDecodeMetaData& metadata, int32_t frame);
bool fieldsWithin(const FrameFieldNumbers& numbers, int32_t count);
// A source that does not know its length (-1) is never short.
bool sourceLacksFields(const FrameFieldNumbers& numbers, int32_t sourceFields);

// For a frame of the capture (1-based, 1 to the frame count).
bool isFallbackFrame(const reader::ISource& source, const metadata::LdDecodeMetaData& metadata, int32_t frame);

}  // namespace tsr::decoders
