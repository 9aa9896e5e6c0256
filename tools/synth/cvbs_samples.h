#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "format/sample_encoding.h"

namespace tsr::synth {

// Stores canonical samples in a 4fsc encoding: the inverse of the library's conversions to
// canonical, rounding to the nearest stored value the encoding can hold. `blanking10b` is the
// standard's 10-bit blanking code.
std::vector<int16_t> encodeComposite(format::SampleEncoding encoding, std::span<const uint16_t> canonical,
                                     int32_t blanking10b);
// The chroma file of a Y/C pair, from chroma centred on 32768.
std::vector<int16_t> encodeChroma(format::SampleEncoding encoding, std::span<const uint16_t> centredOn32768,
                                  int32_t blanking10b);

}  // namespace tsr::synth
