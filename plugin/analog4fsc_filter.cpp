/*
 * Connects the decoder to VapourSynth as the source filter decode_4fsc_video. Create4fscSource
 * reads the arguments, opens the source, describes the clip and registers the filter, whose
 * instance data is one DecodeConfig. For each requested frame the callback allocates a host frame,
 * lets the source fill its planes and then writes the properties. The host may call it from
 * several threads at once, so per-frame results live in locals and the config is only read.
 * Exceptions are turned into VapourSynth errors and do not cross into the host.
 */
#include "analog4fsc_filter.h"

#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "analog4fsc.h"
#include "analog4fsc_options.h"
#include "hiddendropouts.h"
#include "tsrlog.h"
#include "vsmap.h"

namespace {

// The filter's instance data. It keeps its core attached to the log bridge while it lives.
struct DecodeConfig {
    DecodeConfig(VSCore* core, const VSAPI* api) : core(core) { tsrlog::attach(core, api); }
    // Members are destroyed after this body runs, so the source is reset by hand to make it go
    // away while the core is still attached to the log.
    ~DecodeConfig() {
        source.reset();
        tsrlog::detach(core);
    }
    // A copy would detach the same core a second time.
    DecodeConfig(const DecodeConfig&) = delete;
    DecodeConfig& operator=(const DecodeConfig&) = delete;

    VSCore* core;
    VSVideoInfo vi{};
    std::unique_ptr<Kivrel4fscSource> source;
    int planeCount = 3;
    bool isRgb = false;
    bool is525Line = false;
    bool classicColorDifferences = false;
    bool is440 = false;
    ActiveWindow window;
    tsr_picture_info picture{};
};

// The order of the _Matrix tests matters: RGB gives 0 even with classic colour differences, then
// classic gives 4, then the line system picks 6 or 5. Duration is the inverse of the frame rate,
// so 30000/1001 fps is written as 1001/30000.
void writeProperties(VSMap* props, const DecodeConfig& d, const FrameExtra& extra, const VSAPI* api) {
    const auto set = [&](const char* key, int64_t value) { api->mapSetInt(props, key, value, maReplace); };
    set("_Primaries", d.is525Line ? 6 : 5);
    set("_Matrix", d.isRgb ? 0 : d.classicColorDifferences ? 4 : d.is525Line ? 6 : 5);
    set("_Transfer", 1);
    set("_ColorRange", 1);
    set("_Range", 0);
    set("_FieldBased", d.picture.top_field_first ? 2 : 1);
    // Chroma location 2 is top-left. It is written for 4:4:0 alone, the one format here with
    // subsampled chroma.
    if (d.is440) set("_ChromaLocation", 2);
    set("_SARNum", d.picture.sample_aspect_num);
    set("_SARDen", d.picture.sample_aspect_den);
    set("_DurationNum", d.vi.fpsDen);
    set("_DurationDen", d.vi.fpsNum);
    set("AnalogFirstActiveSample", d.window.firstSample);
    set("AnalogLastActiveSample", d.window.lastSample);
    set("AnalogFirstActiveLine", d.window.firstLine);
    set("AnalogLastActiveLine", d.window.lastLine);
    // The length of -1 lets VapourSynth measure the text up to its terminator.
    if (extra.hasSecamIdent)
        api->mapSetData(props, "AnalogSecamFirstRowComponent", extra.secamFirstRowIsDr ? "Dr" : "Db", -1, dtUtf8,
                        maReplace);
    if (extra.hasStats) {
        set("AnalogDropoutsCorrected", extra.corrected);
        set("AnalogDropoutsFailed", extra.failed);
        set("AnalogDropoutsTotalDistance", extra.totalDistance);
    }
    // The array is flat with four integers per span, so three spans make 12 entries. An empty
    // array is still written when annotation is on.
    if (extra.hasSpans)
        api->mapSetIntArray(props, "AnalogDropoutSpans", extra.spans.data(), static_cast<int>(extra.spans.size()));
}

const VSFrame* VS_CC Kivrel4fscSourceGetFrame(int n, int activationReason, void* instanceData, void**,
                                              VSFrameContext* frameCtx, VSCore* core, const VSAPI* api) {
    // A source has no input clips to request frames from, so the work is done in the initial call.
    if (activationReason != arInitial) return nullptr;
    const auto& d = *static_cast<DecodeConfig*>(instanceData);
    VSFrame* frame = api->newVideoFrame(&d.vi.format, d.vi.width, d.vi.height, nullptr, core);
    if (!frame) {
        api->setFilterError("Failed to allocate output frame", frameCtx);
        return nullptr;
    }
    // Planes beyond planeCount stay null; a gray clip fills in just the first.
    uint8_t* planes[3] = {};
    ptrdiff_t strides[3] = {};
    for (int p = 0; p < d.planeCount; ++p) {
        planes[p] = api->getWritePtr(frame, p);
        strides[p] = api->getStride(frame, p);
    }
    FrameExtra extra;
    try {
        d.source->GetFrame(n, planes, strides, d.planeCount, extra);
        writeProperties(api->getFramePropertiesRW(frame), d, extra, api);
    } catch (const std::exception& e) {
        // Until it is returned the frame belongs to this function, so a failed decode has to free
        // it or it would leak.
        api->freeFrame(frame);
        api->setFilterError(e.what(), frameCtx);
        return nullptr;
    }
    return frame;
}

void VS_CC Kivrel4fscSourceFree(void* instanceData, VSCore*, const VSAPI*) {
    delete static_cast<DecodeConfig*>(instanceData);
}

int colorFamilyOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::Gray: return cfGray;
        case OutputKind::Rgb: return cfRGB;
        // Covers both Yuv444 and Yuv440, which differ in subsampling and not in family.
        default: return cfYUV;
    }
}

// Fills vi and the values writeProperties needs. It must finish before the filter is created,
// because frame requests read the config without locking.
void describeClip(DecodeConfig& d, VSCore* core, const VSAPI* api) {
    const Kivrel4fscSource& source = *d.source;
    const OutputKind kind = source.kind();
    d.is440 = kind == OutputKind::Yuv440;
    // The last two numbers are log2 subsampling factors: 0 keeps full chroma width, and 1 halves
    // the chroma height for 4:4:0.
    if (!api->queryVideoFormat(&d.vi.format, colorFamilyOf(kind), stFloat, 32, 0, d.is440 ? 1 : 0, core))
        throw KivrelException("Failed to query output video format");
    if (source.width() <= 0 || source.height() <= 0) throw KivrelException("Invalid video dimensions");
    d.vi.width = source.width();
    d.vi.height = source.height();
    d.vi.numFrames = source.frameCount();
    d.picture = source.picture();
    // VapourSynth expects a reduced frame rate. For example, 60000/2002 has the divisor 2 and
    // becomes 30000/1001.
    const int64_t divisor = std::gcd(d.picture.frame_rate_num, d.picture.frame_rate_den);
    d.vi.fpsNum = d.picture.frame_rate_num / divisor;
    d.vi.fpsDen = d.picture.frame_rate_den / divisor;

    d.planeCount = kind == OutputKind::Gray ? 1 : 3;
    d.isRgb = kind == OutputKind::Rgb;
    d.is525Line = source.is525Line();
    d.classicColorDifferences = source.classicColorDifferences();
    d.window = source.window();
}

// Gathers the main and extra files into one list for the dropout warning. The chroma path is added
// only when present, so a composite capture contributes no empty entry.
std::vector<std::string> sidecarPaths(const Kivrel4fscOptions& options) {
    std::vector<std::string> paths{options.compositeOrLumaPath};
    if (!options.chromaPath.empty()) paths.push_back(options.chromaPath);
    paths.insert(paths.end(), options.compositeExtraSources.begin(), options.compositeExtraSources.end());
    paths.insert(paths.end(), options.chromaExtraSources.begin(), options.chromaExtraSources.end());
    return paths;
}

}  // namespace

void VS_CC Create4fscSource(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* api) {
    // The two checks before the try block reject unusable calls before the log is attached or a
    // file is opened.
    if (!vsmap::data(in, "composite_or_luma_source", api)) {
        api->mapSetError(out, "decode_4fsc_video: composite_or_luma_source path is required");
        return;
    }
    if (vsmap::data(in, "pr_source", api)) {
        api->mapSetError(out, "decode_4fsc_video: component video mode (3 separate sources) is not yet supported");
        return;
    }
    try {
        // Created before the source so that the core is already attached to the log while files
        // are opened and the decoder is set up.
        auto config = std::make_unique<DecodeConfig>(core, api);
        Kivrel4fscOptions options = readKivrel4fscOptions(in, api);
        VSCoreInfo coreInfo{};
        api->getCoreInfo(core, &coreInfo);
        // fmParallel below allows one frame request per worker thread, so the decoder's
        // thread_count is matched to the core's.
        options.decoderInstances = coreInfo.numThreads;
        if (options.dropoutCorrect || options.annotateDropouts) warnIfDropoutsHidden(sidecarPaths(options), core, api);
        config->source = std::make_unique<Kivrel4fscSource>(options);
        describeClip(*config, core, api);
        api->createVideoFilter(out, "decode_4fsc_video", &config->vi, Kivrel4fscSourceGetFrame, Kivrel4fscSourceFree,
                               fmParallel, nullptr, 0, config.get(), core);
        // On success the filter owns the config and Kivrel4fscSourceFree deletes it later, so the
        // unique_ptr has to let go.
        if (!api->mapGetError(out)) config.release();
    } catch (const std::exception& e) {
        api->mapSetError(out, (std::string("decode_4fsc_video: ") + e.what()).c_str());
    }
}
