#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "VapourSynth4.h"

// The shared chroma resampler: format, matrix and chroma-subsampling conversions through the
// host's standard resize plugin, with the user's choice of chroma filter.
namespace resizeuv {

struct Options {
    std::string filter = "bicubic";
    std::optional<double> paramA;
    std::optional<double> paramB;
};

// Reads resample_filter_uv, filter_param_a_uv and filter_param_b_uv; false with `error` set when the
// filter name is unknown.
bool readOptions(const VSMap* in, Options& options, std::string& error, const VSAPI* api);

// The host's resize plugin, or null when it is not loaded.
VSPlugin* findPlugin(VSCore* core, const VSAPI* api);

// `node` (consumed) converted to `formatId`; luma keeps its size and only chroma is resampled.
// Matrix codes are passed on when given. Null with the host's `error` on failure.
VSNode* toFormat(VSPlugin* resize, VSNode* node, uint32_t formatId, const Options& options,
                 std::optional<int> matrixIn, std::optional<int> matrix, std::string& error, const VSAPI* api);

}  // namespace resizeuv
