#pragma once
#include "VapourSynth4.h"

// Input checks and chroma layouts shared by the colour filters.
namespace chromaformats {

inline bool isVariable(const VSVideoInfo& vi) {
    return vi.width == 0 || vi.height == 0 || vi.format.colorFamily == cfUndefined;
}

inline bool isSubsampled(const VSVideoFormat& f) {
    return f.colorFamily == cfYUV && (f.subSamplingW > 0 || f.subSamplingH > 0);
}

// YUV with vertical subsampling only: the SECAM line-sequential layout.
inline bool is440(const VSVideoFormat& f) {
    return f.colorFamily == cfYUV && f.subSamplingW == 0 && f.subSamplingH > 0;
}

inline constexpr const char* kVariableFormat = "clips with variable format or dimensions are not supported";

inline constexpr const char* k440Message =
    "4:4:0 chroma is not resampled automatically: if this is SECAM from decode_4fsc_video, the chroma planes are a "
    "line-sequential Db/Dr lattice that plain resampling would blend; realign with resample_secam, or "
    "fill_secam_by_delay for the classic delay-line treatment";

}  // namespace chromaformats
