/*
 * Multiplies a clip's colour differences by a gain, deciding per frame how to bring them onto the
 * analog axes. create checks the arguments, then returns the clip unchanged, builds one fixed
 * resize chain for RGB, or sets up a selecting filter. For that filter buildConversions prepares
 * the nodes for the supported matrices in advance. SelectGetFrame then reads the input frame's
 * properties and passes the request to the node sourceFor picks, or scales the frame itself.
 * SelectData isn't modified once the filter exists, so frames can be processed in parallel.
 */
#include "amplifychroma.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chroma_formats.h"
#include "chroma_gain.h"
#include "colour_kernels.h"
#include "resizeuv.h"
#include "vsmap.h"

namespace {

// _Matrix values whose colour differences resize can move onto the analog axes and back.
constexpr int kForeignMatrices[] = {1, 7, 8, 9, 10, 12, 13, 14};

// Owns its node references, so it can't be copied: a second copy would free them twice. A null
// slot in byMatrix means there is no conversion for that matrix, which sourceFor turns into an
// error on the frame concerned.
struct SelectData {
    explicit SelectData(const VSAPI* api) : api(api) {}
    ~SelectData() {
        api->freeNode(input);
        api->freeNode(direct);
        for (VSNode* node : byMatrix) api->freeNode(node);
    }
    SelectData(const SelectData&) = delete;
    SelectData& operator=(const SelectData&) = delete;

    const VSAPI* api;
    VSNode* input = nullptr;
    VSVideoInfo vi{};
    float gain = 1.0f;
    bool isFloat = false;           // 32-bit float samples: scaled in place of a conversion
    VSNode* direct = nullptr;       // integer input on the analog matrix: through a float intermediate
    std::array<VSNode*, 15> byMatrix{};  // other matrices, by _Matrix value
    bool needs440 = false;
    colourkernels::ScaleRow scaleRow = nullptr;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The node that amplifies frame n (null: scale it here), or throws the reason it can't be amplified.
VSNode* sourceFor(const VSFrame* frame, const SelectData& d, const VSAPI* api) {
    const VSMap* props = api->getFramePropertiesRO(frame);
    std::string error;
    if (!chromagain::checkAnalogPrimaries(props, error, api)) fail(error);
    int missing = 0;
    const int64_t matrix = api->mapGetInt(props, "_Matrix", 0, &missing);
    // Matrices 4 to 6 are amplified on the axes they already have, without a matrix conversion.
    if (!missing && matrix >= 4 && matrix <= 6) {
        if (d.isFloat) return nullptr;
        if (!d.direct) fail("the resize plugin could not convert this format for the gain");
        return d.direct;
    }
    // The range test guards the array, because the property can hold any 64-bit number and the
    // slots run from 0 to 14. Matrix 1 finds its node if buildConversions could make one; 0, 3 and
    // 11 never have one and drop to the errors below.
    if (!missing && matrix >= 0 && matrix < 15 && d.byMatrix[matrix]) return d.byMatrix[matrix];
    if (missing || matrix == 2)
        fail("input matrix unknown: no usable _Matrix frame property, so the color differences to amplify can't be "
             "identified; tag the clip (std.SetFrameProps(_Matrix=6) for an analog decode) or convert it with resize "
             "first");
    if (d.needs440)
        fail("_Matrix frame property value " + std::to_string(matrix) +
             " puts the color differences on other axes, and moving them onto the analog ones would resample this "
             "clip's chroma: " + chromaformats::k440Message);
    fail("the resize plugin offers no conversion for _Matrix frame property value " + std::to_string(matrix));
}

const VSFrame* VS_CC SelectGetFrame(int n, int activationReason, void* instanceData, void** frameData,
                                    VSFrameContext* frameCtx, VSCore* core, const VSAPI* api) {
    const auto& d = *static_cast<const SelectData*>(instanceData);
    if (activationReason == arInitial) {
        api->requestFrameFilter(n, d.input, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady) return nullptr;
    // A forwarded frame is activated as ready twice. The first time this pointer is null and the
    // input's properties choose a node, which is stored here; the second time that node's frame is
    // ready and is returned as it is.
    if (*frameData) return api->getFrameFilter(n, static_cast<VSNode*>(*frameData), frameCtx);

    const VSFrame* input = api->getFrameFilter(n, d.input, frameCtx);
    const VSFrame* output = nullptr;
    try {
        if (VSNode* node = sourceFor(input, d, api)) {
            *frameData = node;
            api->requestFrameFilter(n, node, frameCtx);
        } else if (!(output = chromagain::scaleChroma(input, d.gain, d.scaleRow, core, api))) {
            fail("failed to allocate output frame");
        }
    } catch (const std::exception& e) {
        api->setFilterError((std::string("amplify_chroma: ") + e.what()).c_str(), frameCtx);
    }
    // Every outcome passes here, so the input frame is released once. output stays null when a
    // node's frame was requested or an error was set.
    api->freeFrame(input);
    return output;
}

void VS_CC SelectFree(void* instanceData, VSCore*, const VSAPI*) { delete static_cast<SelectData*>(instanceData); }

struct Request {
    float gain;
    resizeuv::Options resample;
    VSPlugin* resize;
    uint32_t sourceFormat;
};

// Turns a failed chain into an exception. The caller's prefix is added only when the conversion
// failed; other errors keep their own text. An empty matrix requests no particular one.
VSNode* gainChain(VSNode* node, std::optional<int> matrix, const Request& r, const char* conversionMessage,
                  VSCore* core, const VSAPI* api) {
    bool conversionFailed = false;
    std::string error;
    VSNode* chain = chromagain::buildGainChain(r.resize, node, matrix, r.gain, r.resample, conversionFailed, error,
                                               core, api);
    if (!chain) fail(conversionFailed ? conversionMessage + error : error);
    return chain;
}

VSNode* backToSource(VSNode* node, std::optional<int> matrixIn, std::optional<int> matrix, const Request& r,
                     std::string& error, const VSAPI* api) {
    return resizeuv::toFormat(r.resize, node, r.sourceFormat, r.resample, matrixIn, matrix, error, api);
}

// RGB: the colour differences of matrix 6, amplified, and back to the source format.
VSNode* amplifyRgb(VSNode* input, const Request& r, VSCore* core, const VSAPI* api) {
    VSNode* chain = gainChain(input, 6, r, "conversion to a Matrix 6 intermediate failed: ", core, api);
    std::string error;
    VSNode* back = backToSource(chain, 6, std::nullopt, r, error, api);
    if (!back) fail("conversion back to the source format failed: " + error);
    return back;
}

// Frames tagged 4 to 6 get a path of their own, while the foreign matrices share one amplified
// matrix 6 chain and differ only in the way back: a frame tagged 9 goes from 9 to 6, is amplified,
// and returns to 9.
void buildConversions(SelectData& d, const Request& r, VSCore* core, const VSAPI* api) {
    std::string error;
    if (!d.isFloat) {
        VSNode* chain = gainChain(api->addNodeRef(d.input), std::nullopt, r, "conversion to a float intermediate failed: ",
                                  core, api);
        d.direct = backToSource(chain, std::nullopt, std::nullopt, r, error, api);
        if (!d.direct) fail("conversion back to the source format failed: " + error);
    }
    // These clips keep only the direct path or in-place scaling; sourceFor rejects their foreign
    // matrices with a message about resampling.
    if (d.needs440) return;
    VSNode* chain = gainChain(api->addNodeRef(d.input), 6, r, "conversion to a Matrix 6 intermediate failed: ", core,
                              api);
    // A failure here leaves a null slot rather than stopping creation, since the clip may never
    // carry that matrix. Each branch gets its own reference to the chain, and the original is
    // freed after the loop.
    for (int m : kForeignMatrices) d.byMatrix[m] = backToSource(api->addNodeRef(chain), 6, m, r, error, api);
    api->freeNode(chain);
}

void createSelect(VSMap* out, std::unique_ptr<SelectData> d, const Request& r, VSCore* core, const VSAPI* api) {
    buildConversions(*d, r, core, api);
    // Strict spatial holds for each dependency, because output frame n requests only frame n from
    // any of them.
    std::vector<VSFilterDependency> dependencies{{d->input, rpStrictSpatial}};
    if (d->direct) dependencies.push_back({d->direct, rpStrictSpatial});
    for (VSNode* node : d->byMatrix)
        if (node) dependencies.push_back({node, rpStrictSpatial});
    api->createVideoFilter(out, "amplify_chroma", &d->vi, SelectGetFrame, SelectFree, fmParallel, dependencies.data(),
                           static_cast<int>(dependencies.size()), d.get(), core);
    // The created filter now owns the data and SelectFree will delete it, so the unique_ptr must
    // let go or it would be deleted twice.
    if (!api->mapGetError(out)) d.release();
}

void create(const VSMap* in, VSMap* out, std::unique_ptr<SelectData> d, VSCore* core, const VSAPI* api) {
    const VSVideoFormat& f = d->vi.format;
    if (chromaformats::isVariable(d->vi)) fail(chromaformats::kVariableFormat);
    if (f.colorFamily == cfGray) fail("GRAY input carries no chroma to amplify");
    const std::optional<double> gain = vsmap::real(in, "gain", api);
    if (!gain) fail("gain is required");
    // Written as a negated comparison so that NaN is rejected too; gain < 0.0 would let it
    // through.
    if (!(*gain >= 0.0)) fail("gain must be 0.0 or greater; 0.0 leaves a monochrome picture");
    Request r{static_cast<float>(*gain), {}, nullptr, 0};
    std::string error;
    if (!resizeuv::readOptions(in, r.resample, error, api)) fail(error);
    // Tested after the resampling options are read, so bad options are reported even when the gain
    // changes nothing.
    if (*gain == 1.0) {
        // The map takes over the reference, and the exchange leaves null behind so that the
        // destructor doesn't free it again.
        api->mapConsumeNode(out, "clip", std::exchange(d->input, nullptr), maReplace);
        return;
    }
    d->gain = r.gain;
    d->isFloat = f.sampleType == stFloat && f.bitsPerSample == 32;
    d->needs440 = chromaformats::is440(f);
    d->scaleRow = colourkernels::bestKernels().scaleRow;
    r.resize = resizeuv::findPlugin(core, api);
    // Float input with needs440 set is the one case that builds no resize node: it is scaled in
    // place or refused.
    if (!r.resize && !(d->isFloat && d->needs440))
        fail("resize plugin not available for the conversions this input needs");
    r.sourceFormat =
        api->queryVideoFormatID(f.colorFamily, f.sampleType, f.bitsPerSample, f.subSamplingW, f.subSamplingH, core);
    if (f.colorFamily == cfRGB) {
        api->mapConsumeNode(out, "clip", amplifyRgb(std::exchange(d->input, nullptr), r, core, api), maReplace);
        return;
    }
    createSelect(out, std::move(d), r, core, api);
}

}  // namespace

void VS_CC CreateAmplifyChroma(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* api) {
    auto d = std::make_unique<SelectData>(api);
    d->input = api->mapGetNode(in, "clip", 0, nullptr);
    d->vi = *api->getVideoInfo(d->input);
    try {
        // The data moves into create, so a throw there releases the references it still holds
        // before the handler reports the text.
        create(in, out, std::move(d), core, api);
    } catch (const std::exception& e) {
        api->clearMap(out);
        api->mapSetError(out, (std::string("amplify_chroma: ") + e.what()).c_str());
    }
}
