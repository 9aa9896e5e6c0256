/*
 * Builds a filter node that converts a clip to the chosen matrix, transfer and primaries, and
 * hands chroma back at the input's subsampling when the output stays YUV. Creation runs once: it
 * checks the format, reads the options, lifts subsampled chroma to 4:4:4 and stores the output
 * format and property codes in one ModernizeData. Each frame request then reads that data without
 * changing it, plans from the input frame's own properties, converts and retags. Failures in
 * create and convert travel as exceptions and become host error messages in the two callbacks.
 */
#include "modernizechromaticity.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "chroma_formats.h"
#include "colour_kernels.h"
#include "modernize_options.h"
#include "modernize_plan.h"
#include "modernize_rows.h"
#include "resizeuv.h"

namespace {

// Owns one node reference for the life of the filter. Copying is deleted because two owners would
// free the same reference twice.
struct ModernizeData {
    ModernizeData(VSNode* node, const VSAPI* api) : node(node), api(api) {}
    ~ModernizeData() { api->freeNode(node); }
    ModernizeData(const ModernizeData&) = delete;
    ModernizeData& operator=(const ModernizeData&) = delete;

    VSNode* node;  // the input, upsampled to 4:4:4 when it was subsampled
    const VSAPI* api;
    // Starts as the input's info; create later overwrites its format with the output's, while
    // width and height stay the input's.
    VSVideoInfo vi{};
    VSVideoFormat inputFormat{};
    modernize::Options options;
    colourkernels::Kernels kernels{};
    int matrixCode = 0, transferCode = 0, primariesCode = 0;
    bool chromaResampled = false;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

void writeProperties(VSMap* props, const ModernizeData& d, const VSAPI* api) {
    const bool yuv = d.vi.format.colorFamily == cfYUV;
    api->mapSetInt(props, "_Matrix", d.matrixCode, maReplace);
    api->mapSetInt(props, "_Transfer", d.transferCode, maReplace);
    api->mapSetInt(props, "_Primaries", d.primariesCode, maReplace);
    // The two range keys use opposite codes, so they must change together: YUV output writes 1 and
    // 0, RGB output writes 0 and 1.
    api->mapSetInt(props, "_ColorRange", yuv ? 1 : 0, maReplace);
    api->mapSetInt(props, "_Range", yuv ? 0 : 1, maReplace);
    // When chroma is going to be subsampled again the key is left as it came; otherwise the output
    // is 4:4:4 or RGB and has no chroma siting to describe.
    if (!d.chromaResampled) api->mapDeleteKey(props, "_ChromaLocation");
}

const VSFrame* convert(const VSFrame* input, const ModernizeData& d, VSCore* core, const VSAPI* api) {
    const modernize::FramePlan plan =
        modernize::planFrame(api->getFramePropertiesRO(input), d.options, d.inputFormat, d.vi.format, api);
    // Passing input as the property source copies its properties to the new frame, so
    // writeProperties has to run afterwards to replace the colour tags that no longer hold.
    VSFrame* output = api->newVideoFrame(&d.vi.format, d.vi.width, d.vi.height, input, core);
    if (!output) fail("failed to allocate output frame");
    modernize::convertFrame(plan, d.kernels, input, output, api);
    writeProperties(api->getFramePropertiesRW(output), d, api);
    return output;
}

const VSFrame* VS_CC ModernizeGetFrame(int n, int activationReason, void* instanceData, void**,
                                       VSFrameContext* frameCtx, VSCore* core, const VSAPI* api) {
    const auto& d = *static_cast<const ModernizeData*>(instanceData);
    if (activationReason == arInitial) {
        api->requestFrameFilter(n, d.node, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady) return nullptr;
    const VSFrame* input = api->getFrameFilter(n, d.node, frameCtx);
    const VSFrame* output = nullptr;
    // Exceptions must not cross the host's C interface. Catching them here also lets the input
    // frame be released on both paths, and output stays null after a failure.
    try {
        output = convert(input, d, core, api);
    } catch (const std::exception& e) {
        api->setFilterError((std::string("modernize_chromaticity: ") + e.what()).c_str(), frameCtx);
    }
    api->freeFrame(input);
    return output;
}

void VS_CC ModernizeFree(void* instanceData, VSCore*, const VSAPI*) { delete static_cast<ModernizeData*>(instanceData); }

void checkInputFormat(const VSVideoInfo& vi) {
    const VSVideoFormat& f = vi.format;
    if (chromaformats::isVariable(vi)) fail(chromaformats::kVariableFormat);
    if (f.colorFamily == cfGray) fail("GRAY input carries no chromaticity; supply a YUV 4:4:4 or RGB clip");
    // Half float, 16 bits with a float sample type, is refused here; 16-bit integer passes the
    // next check.
    if (f.sampleType == stFloat && f.bitsPerSample != 32) fail("only 32-bit float formats are supported");
    if (f.sampleType == stInteger && f.bitsPerSample > 16) fail("integer formats above 16 bits are not supported");
}

// Subsampled YUV is brought to 4:4:4 of the same sample type and depth before the filter.
void upsampleChroma(ModernizeData& d, VSPlugin* resize, VSCore* core, const VSAPI* api) {
    const VSVideoFormat& f = d.vi.format;
    // 4:4:0 has its own message, so it is tested before the general subsampling check, which lets
    // 4:4:4 and RGB through unchanged.
    if (chromaformats::is440(f)) fail(chromaformats::k440Message);
    if (!chromaformats::isSubsampled(f)) return;
    if (!resize) fail("resize plugin not available for chroma resampling");
    const uint32_t full = api->queryVideoFormatID(cfYUV, f.sampleType, f.bitsPerSample, 0, 0, core);
    std::string error;
    // toFormat consumes the old reference, so the member is overwritten at once, even with null,
    // and the destructor cannot free the old node again.
    d.node = resizeuv::toFormat(resize, d.node, full, d.options.resample, std::nullopt, std::nullopt, error, api);
    if (!d.node) fail("chroma upsample failed: " + error);
    // A 4:2:0 clip going to RGB leaves this false although it was upsampled, because RGB output
    // has no chroma planes to shrink; the same clip going to YUV sets it.
    d.chromaResampled = d.options.outMatrix != modernize::OutMatrix::Rgb;
}

// The order matters: upsampleChroma needs the options and still reads the input format from d.vi,
// which is replaced by the output format only after that. The transfer code is chosen last of the
// three codes because it depends on that output format.
void create(const VSMap* in, ModernizeData& d, VSCore* core, const VSAPI* api) {
    checkInputFormat(d.vi);
    const VSVideoFormat original = d.vi.format;
    d.options = modernize::readOptions(in, original, api);
    VSPlugin* resize = resizeuv::findPlugin(core, api);
    upsampleChroma(d, resize, core, api);
    d.inputFormat = api->getVideoInfo(d.node)->format;
    const bool rgbOut = d.options.outMatrix == modernize::OutMatrix::Rgb;
    if (!api->queryVideoFormat(&d.vi.format, rgbOut ? cfRGB : cfYUV, original.sampleType, original.bitsPerSample, 0,
                               0, core))
        fail("failed to query output video format");
    d.matrixCode = modernize::matrixCode(d.options.outMatrix);
    d.primariesCode = modernize::primariesCode(d.options.outPrimaries);
    d.transferCode = modernize::transferCode(d.options.outTransfer, d.options.outPrimaries, d.vi.format);
    d.kernels = colourkernels::bestKernels();
}

}  // namespace

void VS_CC CreateModernizeChromaticity(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* api) {
    auto d = std::make_unique<ModernizeData>(api->mapGetNode(in, "clip", 0, nullptr), api);
    d->vi = *api->getVideoInfo(d->node);
    // Taken before create, which overwrites vi.format; the downsampling step at the end needs the
    // subsampling the clip arrived with.
    const uint32_t originalFormat = api->queryVideoFormatID(d->vi.format.colorFamily, d->vi.format.sampleType,
                                                            d->vi.format.bitsPerSample, d->vi.format.subSamplingW,
                                                            d->vi.format.subSamplingH, core);
    try {
        create(in, *d, core, api);
    } catch (const std::exception& e) {
        api->mapSetError(out, (std::string("modernize_chromaticity: ") + e.what()).c_str());
        return;
    }
    // Each output frame needs just the input frame of the same number, which is what this request
    // pattern promises the host.
    const VSFilterDependency dependency{d->node, rpStrictSpatial};
    // Copied out now because d is empty after release.
    const bool resampleBack = d->chromaResampled;
    const resizeuv::Options resample = d->options.resample;
    api->createVideoFilter(out, "modernize_chromaticity", &d->vi, ModernizeGetFrame, ModernizeFree, fmParallel,
                           &dependency, 1, d.get(), core);
    // Ownership passes to the host, and so to ModernizeFree, only on success; on an error the
    // unique_ptr still deletes the data.
    if (api->mapGetError(out)) return;
    d.release();
    if (!resampleBack) return;
    VSNode* filtered = api->mapGetNode(out, "clip", 0, nullptr);
    // The filtered node has its own reference from mapGetNode, so the map can be emptied to
    // receive either the final clip or an error. toFormat then consumes that reference.
    api->clearMap(out);
    std::string error;
    VSNode* back = resizeuv::toFormat(resizeuv::findPlugin(core, api), filtered, originalFormat, resample,
                                      std::nullopt, std::nullopt, error, api);
    if (!back) {
        api->mapSetError(out, ("modernize_chromaticity: chroma downsample failed: " + error).c_str());
        return;
    }
    api->mapConsumeNode(out, "clip", back, maReplace);
}
