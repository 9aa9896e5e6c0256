/*
 * Multiplies the two chroma planes of a clip by a constant and passes luma through untouched.
 * buildGainChain has the clip converted to 32-bit float YUV, then wraps the result in an internal
 * filter whose GainData holds the converted node, the gain and the row kernel picked at creation.
 * For each frame, that filter checks the _Primaries property and then calls scaleChroma, so a
 * frame with unsuitable primaries becomes a filter error rather than a picture.
 */
#include "chroma_gain.h"

#include <memory>

namespace chromagain {
namespace {

struct GainData {
    GainData(VSNode* node, const VSAPI* api) : node(node), api(api) {}
    // The record owns one reference to node. Copying is deleted because a second copy would free
    // the same reference again.
    ~GainData() { api->freeNode(node); }
    GainData(const GainData&) = delete;
    GainData& operator=(const GainData&) = delete;

    VSNode* node;
    const VSAPI* api;
    VSVideoInfo vi{};
    float gain = 1.0f;
    colourkernels::ScaleRow scaleRow = nullptr;
};

const VSFrame* VS_CC GainGetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                  VSCore* core, const VSAPI* api) {
    const auto& d = *static_cast<const GainData*>(instanceData);
    if (activationReason == arInitial) {
        api->requestFrameFilter(n, d.node, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady) return nullptr;
    const VSFrame* input = api->getFrameFilter(n, d.node, frameCtx);
    std::string error;
    VSFrame* output = nullptr;
    // scaleChroma runs only once the check has passed, so output is still null on both error
    // branches. The input must stay alive until scaleChroma has read it, hence the single
    // freeFrame after the chain.
    if (!checkAnalogPrimaries(api->getFramePropertiesRO(input), error, api))
        api->setFilterError(("amplify_chroma: " + error).c_str(), frameCtx);
    else if (!(output = scaleChroma(input, d.gain, d.scaleRow, core, api)))
        api->setFilterError("amplify_chroma: failed to allocate output frame", frameCtx);
    api->freeFrame(input);
    return output;
}

void VS_CC GainFree(void* instanceData, VSCore*, const VSAPI*) { delete static_cast<GainData*>(instanceData); }

}  // namespace

bool checkAnalogPrimaries(const VSMap* props, std::string& error, const VSAPI* api) {
    int missing = 0;
    const int64_t value = api->mapGetInt(props, "_Primaries", 0, &missing);
    // The missing flag is tested first because value reads 0 when the property is absent, and 0
    // would be refused. For example 5 passes, while 1 (BT.709) and 9 (BT.2020) fail.
    if (missing || value == 2 || (value >= 4 && value <= 7)) return true;
    error = "_Primaries frame property value " + std::to_string(value) +
            " is not analog-era colorimetry, and no era outside it built its color differences this way; there is "
            "also no telling what the picture was originally broadcast in. Amplify before modernize_chromaticity "
            "(or another conversion) rather than after. Accepted: 4 (NTSC-1953), 5 (EBU), 6 (SMPTE ST 170), 7 "
            "(SMPTE ST 240), or 2/absent for unknown";
    return false;
}

VSFrame* scaleChroma(const VSFrame* src, float gain, colourkernels::ScaleRow scaleRow, VSCore* core,
                     const VSAPI* api) {
    const VSVideoFormat* format = api->getVideoFrameFormat(src);
    const VSFrame* planeSources[3] = {src, nullptr, nullptr};
    // Plane 0 is taken from src, while the null sources leave planes 1 and 2 uninitialised, so the
    // loop below has to fill them completely.
    const int planes[3] = {0, 0, 0};
    VSFrame* dst = api->newVideoFrame2(format, api->getFrameWidth(src, 0), api->getFrameHeight(src, 0), planeSources,
                                       planes, src, core);
    if (!dst) return nullptr;
    for (int p = 1; p < 3; ++p) {
        const int width = api->getFrameWidth(src, p), height = api->getFrameHeight(src, p);
        const ptrdiff_t srcStride = api->getStride(src, p), dstStride = api->getStride(dst, p);
        const uint8_t* in = api->getReadPtr(src, p);
        uint8_t* out = api->getWritePtr(dst, p);
        // Strides count bytes, so the row offset is added before the cast to float. Source and
        // destination strides are read separately because they need not match.
        for (int y = 0; y < height; ++y)
            scaleRow(reinterpret_cast<const float*>(in + y * srcStride), reinterpret_cast<float*>(out + y * dstStride),
                     gain, width);
    }
    return dst;
}

VSNode* buildGainChain(VSPlugin* resize, VSNode* node, std::optional<int> matrix, float gain,
                       const resizeuv::Options& options, bool& conversionFailed, std::string& error, VSCore* core,
                       const VSAPI* api) {
    const VSVideoFormat& source = api->getVideoInfo(node)->format;
    const bool rgb = source.colorFamily == cfRGB;
    const uint32_t floatYuv = api->queryVideoFormatID(cfYUV, stFloat, 32, rgb ? 0 : source.subSamplingW,
                                                      rgb ? 0 : source.subSamplingH, core);
    VSNode* converted = resizeuv::toFormat(resize, node, floatYuv, options, std::nullopt, matrix, error, api);
    conversionFailed = !converted;
    if (!converted) return nullptr;
    // From here the record owns converted, so a failure return frees it through the destructor.
    auto d = std::make_unique<GainData>(converted, api);
    d->vi = *api->getVideoInfo(converted);
    d->gain = gain;
    d->scaleRow = colourkernels::bestKernels().scaleRow;
    const VSFilterDependency dependency{converted, rpStrictSpatial};
    VSNode* amplified = api->createVideoFilter2("amplify_chroma", &d->vi, GainGetFrame, GainFree, fmParallel,
                                                &dependency, 1, d.get(), core);
    if (!amplified) {
        error = "failed to create the internal chroma gain filter";
        return nullptr;
    }
    // The filter now holds the record and GainFree deletes it; without the release it would be
    // deleted twice.
    d.release();
    return amplified;
}

}  // namespace chromagain
