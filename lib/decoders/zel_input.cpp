/*
 * Turns a capture's metadata and raw 16-bit samples into the engine's own types: a colour system,
 * a field geometry and a plane of IRE values. The system is mapped first, since the geometry takes
 * the engine's enum and SECAM has no counterpart there. The level scale is shared with the output
 * side, which multiplies by it where this side divides.
 */
#include "decoders/zel_input.h"

#include <algorithm>
#include <cmath>

namespace tsr::decoders::zel {

std::optional<::zel::ColourSystem> engineSystem(metadata::VideoSystem system) {
    switch (system) {
        case metadata::VideoSystem::NTSC: return ::zel::ColourSystem::Ntsc;
        case metadata::VideoSystem::PAL: return ::zel::ColourSystem::Pal;
        case metadata::VideoSystem::PAL_M: return ::zel::ColourSystem::PalM;
        case metadata::VideoSystem::SECAM: break;
    }
    return std::nullopt;
}

namespace {

double nominalSubcarrier(::zel::ColourSystem system) {
    switch (system) {
        case ::zel::ColourSystem::Pal: return 4433618.75;
        case ::zel::ColourSystem::PalM: return 3575611.8881118884;
        case ::zel::ColourSystem::Ntsc: break;
    }
    return 3579545.4545454546;
}

}  // namespace

::zel::FieldGeometry fieldGeometry(const metadata::VideoParameters& p, ::zel::ColourSystem system) {
    ::zel::FieldGeometry g;
    g.system = system;
    g.fieldWidth = p.fieldWidth;
    g.fieldHeight = p.fieldHeight;
    g.activeVideoStart = p.activeVideoStart;
    g.activeVideoEnd = p.activeVideoEnd;
    g.colourBurstStart = p.colourBurstStart;
    g.colourBurstEnd = p.colourBurstEnd;
    g.sampleRate = p.sampleRate;
    // Frame lines are halved with integer division and the last one gets one more: 40 and 524
    // become 20 and 263.
    g.firstActiveFieldLine = p.firstActiveFrameLine / 2;
    g.lastActiveFieldLine = p.lastActiveFrameLine / 2 + 1;
    g.fscOverride = 0.0;
    // A PAL fSC of 4433619.0 is 0.25 Hz off and leaves 0.0; a zero or negative one does too.
    if (p.fSC > 0.0 && std::abs(p.fSC - nominalSubcarrier(system)) > 1.0) g.fscOverride = p.fSC;
    return g;
}

float ireScale(const metadata::VideoParameters& p) {
    return static_cast<float>(p.white16bIre - p.blanking16bIre) / 100.0f;
}

::zel::FloatPlane fieldToIre(const std::vector<uint16_t>& samples, const metadata::VideoParameters& p) {
    ::zel::FloatPlane field(p.fieldHeight, p.fieldWidth, ::zel::kNoFill);
    // With blanking 16000 and white 56000 the scale is 400, so sample 36000 becomes 50 IRE.
    const float scale = ireScale(p);
    const float blanking = static_cast<float>(p.blanking16bIre);
    const size_t n = std::min(field.size(), samples.size());
    float* out = field.data();
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < n; ++i) out[i] = (static_cast<float>(samples[i]) - blanking) / scale;
    std::fill(out + n, out + field.size(), 0.0f);  // a short field reads as blanking
    return field;
}

}  // namespace tsr::decoders::zel
