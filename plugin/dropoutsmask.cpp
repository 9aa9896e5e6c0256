/*
 * Turns the dropout spans stored in a frame property into a grey mask clip of the same size,
 * sample type and depth. CreateDropoutsMask validates the clip and replaces its format with the
 * grey one, then each frame request goes through maskFrame, which reads the property, allocates a
 * black frame and has drawSpans paint the spans. The pixels of the input are not read, only its
 * properties.
 */
#include "dropoutsmask.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vsmap.h"

namespace {

struct DropoutMaskData {
    DropoutMaskData(VSNode* node, const VSAPI* api) : node(node), api(api) {}
    ~DropoutMaskData() { api->freeNode(node); }
    DropoutMaskData(const DropoutMaskData&) = delete;
    DropoutMaskData& operator=(const DropoutMaskData&) = delete;

    VSNode* node;
    const VSAPI* api;
    // Describes the output: the size comes from the clip, but the format is replaced by the grey
    // one at creation.
    VSVideoInfo vi{};
    std::vector<int64_t> origins;  // empty: every origin
};

// Member order matches the order of the four integers in the property, which drawSpans relies on
// when it fills the struct. The end is exclusive.
struct Span {
    int64_t row, first, end, origin;
};

template <typename Sample>
void fillSpan(uint8_t* row, int64_t first, int64_t end, Sample value) {
    // The offsets count samples, not bytes, so they are added after the cast.
    std::fill(reinterpret_cast<Sample*>(row) + first, reinterpret_cast<Sample*>(row) + end, value);
}

// Expects a span already clipped to the frame, since the row pointer and offsets are used
// unchecked. Integer masks use the top code of the depth, such as 1023 for 10 bits, and float
// masks use 1.0.
void drawSpan(VSFrame* mask, const VSVideoFormat& format, const Span& span, const VSAPI* api) {
    uint8_t* row = api->getWritePtr(mask, 0) + span.row * api->getStride(mask, 0);
    if (format.sampleType == stFloat)
        fillSpan(row, span.first, span.end, 1.0f);
    else if (format.bytesPerSample == 1)
        fillSpan(row, span.first, span.end, static_cast<uint8_t>((1 << format.bitsPerSample) - 1));
    else
        fillSpan(row, span.first, span.end, static_cast<uint16_t>((1 << format.bitsPerSample) - 1));
}

bool wanted(const DropoutMaskData& d, int64_t origin) {
    return d.origins.empty() || std::find(d.origins.begin(), d.origins.end(), origin) != d.origins.end();
}

void drawSpans(VSFrame* mask, const DropoutMaskData& d, const int64_t* spans, int count, const VSAPI* api) {
    const int64_t width = d.vi.width;
    // Each group of four values is one span: 12, 100, 140, 1 marks samples 100 to 139 of row 12,
    // provided origin 1 is wanted.
    for (int i = 0; i + 3 < count; i += 4) {
        Span span{spans[i], spans[i + 1], spans[i + 2], spans[i + 3]};
        if (!wanted(d, span.origin) || span.row < 0 || span.row >= d.vi.height) continue;
        // Clamping both ends makes spans that lie outside the frame, or are reversed, empty. At
        // width 910, 900..950 becomes 900..910, while 950..990 becomes 910..910 and is skipped.
        span.first = std::clamp<int64_t>(span.first, 0, width);
        span.end = std::clamp<int64_t>(span.end, 0, width);
        if (span.first < span.end) drawSpan(mask, d.vi.format, span, api);
    }
}

// Returns null on success with the new frame in mask. On an error it returns the message and mask
// keeps the null its caller gave it.
const char* maskFrame(const VSFrame* input, const DropoutMaskData& d, VSCore* core, const VSAPI* api, VSFrame*& mask) {
    const VSMap* props = api->getFramePropertiesRO(input);
    const int count = api->mapNumElements(props, "AnalogDropoutSpans");
    // A negative count means that the property is absent. A count of 0 is valid: the frame has no
    // dropouts and its mask stays black.
    if (count < 0)
        return "create_dropouts_mask: clip has no AnalogDropoutSpans property; decode it with "
               "analog.decode_4fsc_video(annotate_dropouts=1)";
    if (count % 4 != 0) return "create_dropouts_mask: AnalogDropoutSpans length is not a multiple of 4";
    int error = 0;
    const int64_t* spans = count > 0 ? api->mapGetIntArray(props, "AnalogDropoutSpans", &error) : nullptr;
    if (error) return "create_dropouts_mask: AnalogDropoutSpans is not an integer array";

    // Passing input as the property source copies its frame properties to the mask, so those that
    // don't suit a mask are corrected below.
    mask = api->newVideoFrame(&d.vi.format, d.vi.width, d.vi.height, input, core);
    if (!mask) return "create_dropouts_mask: failed to allocate output frame";
    const ptrdiff_t stride = api->getStride(mask, 0);
    // New frames are uninitialised. Zero bytes mean black for integers and float alike, and the
    // stride covers row padding too.
    std::memset(api->getWritePtr(mask, 0), 0, static_cast<size_t>(stride) * static_cast<size_t>(d.vi.height));
    drawSpans(mask, d, spans, count, api);

    VSMap* maskProps = api->getFramePropertiesRW(mask);
    // The two properties number the range in opposite ways: 0 here and 1 in the next call both
    // mean full range, matching the maximum values drawn.
    api->mapSetInt(maskProps, "_ColorRange", 0, maReplace);
    api->mapSetInt(maskProps, "_Range", 1, maReplace);
    api->mapDeleteKey(maskProps, "_Matrix");
    api->mapDeleteKey(maskProps, "_Primaries");
    api->mapDeleteKey(maskProps, "_ChromaLocation");
    return nullptr;
}

const VSFrame* VS_CC DropoutMaskGetFrame(int n, int activationReason, void* instanceData, void**,
                                         VSFrameContext* frameCtx, VSCore* core, const VSAPI* api) {
    const auto& d = *static_cast<const DropoutMaskData*>(instanceData);
    if (activationReason == arInitial) {
        api->requestFrameFilter(n, d.node, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady) return nullptr;
    const VSFrame* input = api->getFrameFilter(n, d.node, frameCtx);
    VSFrame* mask = nullptr;
    const char* error = maskFrame(input, d, core, api, mask);
    // Freed only now because the span array read by maskFrame belongs to the input's property map.
    api->freeFrame(input);
    if (error) api->setFilterError(error, frameCtx);
    return mask;
}

void VS_CC DropoutMaskFree(void* instanceData, VSCore*, const VSAPI*) {
    delete static_cast<DropoutMaskData*>(instanceData);
}

// Why the clip cannot be masked, or null.
const char* checkInput(const VSVideoInfo& vi) {
    if (vi.width == 0 || vi.height == 0 || vi.format.colorFamily == cfUndefined)
        return "create_dropouts_mask: clip must have a constant format";
    const VSVideoFormat& f = vi.format;
    const bool supported = f.sampleType == stFloat ? f.bitsPerSample == 32
                                                   : f.bitsPerSample >= 8 && f.bitsPerSample <= 16;
    if (!supported) return "create_dropouts_mask: clip must be 8-16 bit integer or 32-bit float";
    return nullptr;
}

}  // namespace

void VS_CC CreateDropoutsMask(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* api) {
    // Owning the node from here on, the record releases it on every failure.
    auto d = std::make_unique<DropoutMaskData>(api->mapGetNode(in, "clip", 0, nullptr), api);
    d->vi = *api->getVideoInfo(d->node);
    // The check has to see the clip's own format, before the query below overwrites it with grey.
    const char* error = checkInput(d->vi);
    if (!error && !api->queryVideoFormat(&d->vi.format, cfGray, d->vi.format.sampleType, d->vi.format.bitsPerSample,
                                         0, 0, core))
        error = "create_dropouts_mask: failed to query mask format";
    if (error) {
        api->mapSetError(out, error);
        return;
    }
    d->origins = vsmap::integerList(in, "origins", api);
    const VSFilterDependency dependency{d->node, rpStrictSpatial};
    api->createVideoFilter(out, "create_dropouts_mask", &d->vi, DropoutMaskGetFrame, DropoutMaskFree, fmParallel,
                           &dependency, 1, d.get(), core);
    // On success the filter holds the record and DropoutMaskFree deletes it, so the unique_ptr
    // must let go.
    if (!api->mapGetError(out)) d.release();
}
