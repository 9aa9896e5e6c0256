#include "decoders/zel_output.h"

#include <algorithm>

#include "decoders/zel_input.h"

namespace tsr::decoders::zel {

void writeComponentFrame(const metadata::VideoParameters& p, double chromaGain,
                         const std::function<DecodedRow(int32_t)>& rowOf, output::ComponentFrame& frame) {
    frame.init(p, false);
    const float scale = ireScale(p);
    const auto blanking = static_cast<float>(p.blanking16bIre);
    // The carrier locks to the burst so that C = V - jU: the composite's chroma is U sin + V cos
    // of the carrier phase.
#pragma omp parallel for schedule(static)
    for (int32_t k = p.firstActiveFrameLine; k <= p.lastActiveFrameLine; ++k) {
        const DecodedRow row = rowOf(k);
        if (!row.luma) continue;
        const int32_t columns = std::min(row.width, p.activeVideoEnd - p.activeVideoStart);
        double* y = frame.yRow(k) + p.activeVideoStart;
        double* u = frame.uRow(k) + p.activeVideoStart;
        double* v = frame.vRow(k) + p.activeVideoStart;
        for (int32_t column = 0; column < columns; ++column) {
            y[column] = row.luma[column] * scale + blanking;
            u[column] = -chromaGain * scale * row.chroma[column].imag();
            v[column] = chromaGain * scale * row.chroma[column].real();
        }
    }
}

}  // namespace tsr::decoders::zel
