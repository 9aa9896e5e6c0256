#pragma once
#include "engine/config.h"
#include "engine/fft2d.h"
#include "engine/plane.h"
#include "engine/residual_luma.h"

namespace zel {

struct HoloInit {
    FloatPlane luma;     // S - Re(C c)
    ComplexPlane chroma;  // baseband C
};

// First luma/chroma split of a composite S (IRE) with its carrier c: the demodulated picture
// low-passed by several 2-D Gaussians in the frequency domain, blended per pixel towards the
// candidate whose implied luma is least busy there.
HoloInit HolographicInit(const FloatPlane& composite, const ComplexPlane& carrier, const FieldGeometry& geometry,
                         const ZelConfig& config, Fft2d& fft);

// Separable Gaussian mask over an H x W spectrum of a picture of h rows padded to H; sigmaMhz
// across a line, sigmaLines in TV lines per picture height. The picture is padded by mirroring,
// rows to h + 2 min(h - 1, 16) and columns to a length of factors 2, 3 and 5 with at least
// min(W - 1, 16) on either side.
FloatPlane GaussianLpf(int32_t paddedRows, int32_t columns, int32_t pictureRows, double sampleRate, double sigmaMhz,
                       double sigmaLines);

// How busy luma is around each pixel: the 7 x 7 box mean of |Dx Y| + |Dy Y|.
FloatPlane EdgeEnergy(const FloatPlane& luma);

}  // namespace zel
