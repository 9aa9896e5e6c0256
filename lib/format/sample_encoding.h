#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsr::format {

// How a raw capture stores its samples. Canonical samples are unsigned 16-bit values with
// 10-bit codes shifted left by 6.
enum class SampleEncoding : int32_t {
    CVBS_U10_4FSC = 0,
    CVBS_U16_4FSC = 1,
    CVBS_TPG21_4FSC = 2,
    CVBS_S16_4FSC = 3,
    RAW_S16_28M = 4,
    RAW_S16_40M = 5,
};

struct SampleEncodingPreset {
    SampleEncoding encoding;
    const char* name;
    int32_t bytesPerSample;
    // The samples sit on the four-times-subcarrier lattice, so burst measurements apply.
    bool is4fsc;
};

// Exact, case-sensitive; "CVBS_S16_FSC" is a second name of CVBS_S16_4FSC. Null when unknown.
const SampleEncodingPreset* findSampleEncodingByName(std::string_view name);
// No range check: the value must be one of the enumerators.
const SampleEncodingPreset& getSampleEncoding(SampleEncoding encoding);

// `stored` is the stored word read as signed 16-bit; `blanking10b` is the standard's 10-bit
// blanking code, which anchors the half-scale signed encoding.
uint16_t convertCompositeSampleToCanonical(SampleEncoding encoding, int16_t stored, int32_t blanking10b);
// The chroma file of a Y/C pair: canonical scale, centred on 0.
int16_t convertChromaSampleToCenteredCanonical(SampleEncoding encoding, int16_t stored, int32_t blanking10b);

// Row forms of the conversions for the readers; `out` may not overlap `stored`.
void convertCompositeSamplesToCanonical(SampleEncoding encoding, const int16_t* stored, uint16_t* out,
                                        size_t count, int32_t blanking10b);
// Chroma lifted onto the canonical blanking level (blanking10b x 64) and clamped to 0..65535,
// so that it reads like a composite signal without luma.
void convertChromaSamplesToCanonical(SampleEncoding encoding, const int16_t* stored, uint16_t* out,
                                     size_t count, int32_t blanking10b);

}  // namespace tsr::format
