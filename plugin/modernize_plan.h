#pragma once
#include "VapourSynth4.h"
#include "colour_kernels.h"
#include "modernize_options.h"
#include "transfer_curves.h"

// The per-frame conversion of modernize_chromaticity, worked out from the frame's colorimetry
// properties (unless overridden) and the filter's options.
namespace modernize {

struct FramePlan {
    colourkernels::Affine decode;  // code values to R'G'B' in 0..1
    transfer::TransferOp inTransfer;
    colourkernels::Affine linear;  // input to output linear RGB
    // Constant luminance: luminance weights of the output, and Pb, Nb, Pr, Nr of its colour differences.
    bool constantLuminance = false;
    float weights[3] = {0, 0, 0};
    float pb = 0, nb = 0, pr = 0, nr = 0;
    // HLG: display light is scaled by hlgScale and taken back to scene light on luminance.
    bool hlg = false;
    float hlgScale = 0;
    transfer::TransferOp outTransfer;
    colourkernels::Affine encode;  // output R'G'B' (or Y'CbCr) to code values
};

// Throws std::runtime_error with the message (without the function prefix).
FramePlan planFrame(const VSMap* props, const Options& options, const VSVideoFormat& input,
                    const VSVideoFormat& output, const VSAPI* api);

}  // namespace modernize
