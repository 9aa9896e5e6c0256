/*
 * Converts unsigned 16-bit canonical samples to the signed words of a 4fsc file. The composite and
 * chroma entry points share one loop, which centres chroma on 0 first, and encode then picks the
 * scale and offset of the encoding. Results outside the range of a stored word are clamped and do
 * not wrap.
 */
#include "synth/cvbs_samples.h"

#include <algorithm>
#include <cmath>

namespace tsr::synth {
namespace {

using format::SampleEncoding;

// A stored word given as its unsigned bit pattern.
int16_t word(int64_t bits) { return static_cast<int16_t>(static_cast<uint16_t>(std::clamp<int64_t>(bits, 0, 65535))); }
int16_t signedWord(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767)); }
// std::lround rounds halves away from zero, so 3 gives 2 and -3 gives -2.
int64_t halve(int64_t v) { return std::lround(static_cast<double>(v) / 2.0); }

// `value` is canonical (0..65535) for composite samples and centred on 0 for chroma.
int16_t encode(SampleEncoding encoding, int64_t value, bool chroma, int32_t blanking10b) {
    const int64_t offset = chroma ? 32768 : 0;  // back to an unsigned canonical scale
    switch (encoding) {
        // The top needs its own limit: 65535 / 64 is 1023.98, which rounds to 1024 and no longer
        // fits ten bits.
        case SampleEncoding::CVBS_U10_4FSC: return word(std::min<int64_t>(1023, std::lround((value + offset) / 64.0)));
        case SampleEncoding::CVBS_TPG21_4FSC:
            // Both forms take 32512 off the unsigned scale; for chroma, 32768 - 32512 leaves the +
            // 256. A full-scale 65535 would give 33023 and is stored as 32767.
            return chroma ? signedWord(std::max<int64_t>(value + 256, -32512)) : signedWord(value - 32512);
        // Blanking becomes 0 at half scale. With a blanking code of 256, canonical 16384 gives 0
        // and the chroma centre 32768 gives 8192.
        case SampleEncoding::CVBS_S16_4FSC: return signedWord(halve(value + offset - 64 * int64_t{blanking10b}));
        case SampleEncoding::CVBS_U16_4FSC:
        case SampleEncoding::RAW_S16_28M:
        case SampleEncoding::RAW_S16_40M: break;
    }
    return word(value + offset);
}

std::vector<int16_t> encodeAll(SampleEncoding encoding, std::span<const uint16_t> samples, bool chroma,
                               int32_t blanking10b) {
    std::vector<int16_t> out(samples.size());
    const int64_t centre = chroma ? 32768 : 0;
    for (size_t i = 0; i < samples.size(); ++i) out[i] = encode(encoding, samples[i] - centre, chroma, blanking10b);
    return out;
}

}  // namespace

std::vector<int16_t> encodeComposite(SampleEncoding encoding, std::span<const uint16_t> canonical,
                                     int32_t blanking10b) {
    return encodeAll(encoding, canonical, false, blanking10b);
}

std::vector<int16_t> encodeChroma(SampleEncoding encoding, std::span<const uint16_t> centredOn32768,
                                  int32_t blanking10b) {
    return encodeAll(encoding, centredOn32768, true, blanking10b);
}

}  // namespace tsr::synth
