#include "format/sample_encoding.h"

#include <algorithm>
#include <array>

#include "format/named_table.h"

namespace tsr::format {
namespace {

constexpr std::array<SampleEncodingPreset, 6> kSampleEncodings{{
    {SampleEncoding::CVBS_U10_4FSC, "CVBS_U10_4FSC", 2, true},
    {SampleEncoding::CVBS_U16_4FSC, "CVBS_U16_4FSC", 2, true},
    {SampleEncoding::CVBS_TPG21_4FSC, "CVBS_TPG21_4FSC", 2, true},
    {SampleEncoding::CVBS_S16_4FSC, "CVBS_S16_4FSC", 2, true},
    {SampleEncoding::RAW_S16_28M, "RAW_S16_28M", 2, false},
    {SampleEncoding::RAW_S16_40M, "RAW_S16_40M", 2, false},
}};

constexpr int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Each codec maps a stored word (as signed 16-bit, widened) to a canonical composite value
// (0..65535) and to a centred chroma value (-32768..32767). Branch-free so the row loops vectorise.
struct U10Codec {
    int32_t composite(int32_t s) const { return clampTo(s * 64, 0, 65535); }
    int32_t centred(int32_t s) const { return clampTo(s * 64 - 32768, -32768, 32767); }
};

struct U16Codec {
    int32_t composite(int32_t s) const { return s & 0xFFFF; }
    int32_t centred(int32_t s) const { return (s & 0xFFFF) - 32768; }
};

// The test-pattern generator's words sit 32512 below canonical and never go lower than its floor.
struct Tpg21Codec {
    int32_t composite(int32_t s) const { return std::max(s, -32512) + 32512; }
    int32_t centred(int32_t s) const { return std::max(s, -32512) - 256; }
};

// Half scale around blanking: the canonical value is 2 x s above the canonical blanking level.
struct S16Codec {
    int32_t blanking16;
    int32_t composite(int32_t s) const { return clampTo(2 * s + blanking16, 0, 65535); }
    int32_t centred(int32_t s) const { return clampTo(blanking16 + 2 * s - 32768, -32768, 32767); }
};

struct RawCodec {
    int32_t composite(int32_t s) const { return s & 0xFFFF; }
    int32_t centred(int32_t s) const { return s; }
};

// Any blanking beyond this range saturates every result anyway; limiting it keeps 2 x s + offset
// inside 32 bits for callers that pass nonsense.
int32_t boundedBlanking16(int32_t blanking10b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{blanking10b} * 64, -200000, 200000));
}

// Picks the codec once, outside any loop.
template <typename Visit>
auto withCodec(SampleEncoding encoding, int32_t blanking10b, Visit&& visit) {
    switch (encoding) {
        case SampleEncoding::CVBS_U10_4FSC: return visit(U10Codec{});
        case SampleEncoding::CVBS_U16_4FSC: return visit(U16Codec{});
        case SampleEncoding::CVBS_TPG21_4FSC: return visit(Tpg21Codec{});
        case SampleEncoding::CVBS_S16_4FSC: return visit(S16Codec{boundedBlanking16(blanking10b)});
        default: return visit(RawCodec{});
    }
}

}  // namespace

const SampleEncodingPreset* findSampleEncodingByName(std::string_view name) {
    if (name == "CVBS_S16_FSC") return &getSampleEncoding(SampleEncoding::CVBS_S16_4FSC);
    return findByName(kSampleEncodings, name);
}

const SampleEncodingPreset& getSampleEncoding(SampleEncoding encoding) {
    return kSampleEncodings[static_cast<size_t>(encoding)];
}

uint16_t convertCompositeSampleToCanonical(SampleEncoding encoding, int16_t stored, int32_t blanking10b) {
    return withCodec(encoding, blanking10b,
                     [stored](auto codec) { return static_cast<uint16_t>(codec.composite(stored)); });
}

int16_t convertChromaSampleToCenteredCanonical(SampleEncoding encoding, int16_t stored, int32_t blanking10b) {
    return withCodec(encoding, blanking10b,
                     [stored](auto codec) { return static_cast<int16_t>(codec.centred(stored)); });
}

void convertCompositeSamplesToCanonical(SampleEncoding encoding, const int16_t* stored, uint16_t* out,
                                        size_t count, int32_t blanking10b) {
    withCodec(encoding, blanking10b, [=](auto codec) {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(codec.composite(stored[i]));
    });
}

void convertChromaSamplesToCanonical(SampleEncoding encoding, const int16_t* stored, uint16_t* out,
                                     size_t count, int32_t blanking10b) {
    const int32_t lift = boundedBlanking16(blanking10b);
    withCodec(encoding, blanking10b, [=](auto codec) {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint16_t>(clampTo(lift + codec.centred(stored[i]), 0, 65535));
    });
}

}  // namespace tsr::format
