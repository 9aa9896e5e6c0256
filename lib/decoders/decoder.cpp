/*
 * Guards a decode call by checking the request's range, window and field sizes in that order;
 * componentFrames is resized only once all of them have passed.
 */
#include "decoders/decoder.h"

#include <stdexcept>

namespace tsr::decoders {

void checkDecodeRequest(const metadata::VideoParameters& p, const std::vector<SourceField>& inputFields,
                        int32_t startIndex, int32_t endIndex, std::vector<output::ComponentFrame>& componentFrames) {
    // The sign and order tests come first, so endIndex cannot be negative when it is cast to
    // size_t. An empty range passes and yields no frames.
    if (startIndex < 0 || endIndex < startIndex || (endIndex - startIndex) % 2 != 0 ||
        static_cast<size_t>(endIndex) > inputFields.size()) {
        throw std::runtime_error("decoder: requested fields are not whole frames of the input");
    }
    // The last line is inclusive: with 263 lines per field it may be at most 524, as 2 * 263 - 1
    // is 525.
    const bool windowInside = p.fieldWidth > 0 && p.fieldHeight > 0 && p.activeVideoStart >= 0 &&
                              p.activeVideoStart <= p.activeVideoEnd && p.activeVideoEnd <= p.fieldWidth &&
                              p.firstActiveFrameLine >= 0 && p.lastActiveFrameLine < 2 * p.fieldHeight - 1;
    if (!windowInside) throw std::runtime_error("decoder: active window lies outside the field");
    const size_t fieldLength = static_cast<size_t>(p.fieldWidth) * p.fieldHeight;
    for (int32_t i = startIndex; i < endIndex; ++i) {
        if (inputFields[i].data.size() < fieldLength) {
            throw std::runtime_error("decoder: field data is shorter than the field geometry");
        }
    }
    componentFrames.resize(static_cast<size_t>((endIndex - startIndex) / 2));
}

}  // namespace tsr::decoders
