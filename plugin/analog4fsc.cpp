/*
 * Opens a 4fsc capture through TessaroSource, settles its active window, output format and
 * decoder, and then fills host planes one frame at a time. The constructor runs the whole setup in
 * a fixed order: open the source, resolve the window, pick format and decoder kind, create the
 * decoder, set its options, commit, and compare the reported size with the window. After that
 * GetFrame reads the stored members and does not change them. Gray, RGB and 4:4:4 frames are
 * decoded directly into the host's planes, while 4:4:0 frames are decoded to a library frame and
 * copied row by row. Bad arguments and failed checks surface as KivrelException.
 */
#include "analog4fsc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

namespace {

using std::to_string;

struct NamedValue {
    std::string_view name;
    int32_t value;
};

// Inference back-ends by onnx_provider name; any other name selects the automatic choice (0).
constexpr NamedValue kProviders[] = {
    {"cpu", 11},      {"cuda", 12},    {"gpu", 12},      {"tensorrt", 13},
    {"trt", 13},      {"coreml", 14},  {"directml", 15}, {"migraphx", 16},
};

// Returns the first exact, case-sensitive match. "cuda" gives 12, but "CUDA" finds nothing and
// yields nullopt, which leaves the fallback to the caller.
std::optional<int32_t> lookUp(std::span<const NamedValue> table, std::string_view name) {
    for (const NamedValue& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// An empty text means the same as "fp32". Unlike an unknown onnx_provider, which falls back
// quietly, an unknown precision stops the setup.
int32_t modelPrecision(const std::string& text) {
    if (text.empty() || text == "fp32") return 0;
    if (text == "fp16") return 1;
    throw KivrelException("Unknown model_precision: " + text + " (expected \"fp32\" or \"fp16\")");
}

// The standard active window of each line system: standard samples and signal lines.
constexpr ActiveWindow kWindow625{0, 947, 23, 623};
// In 525-line numbering the top of the woven frame belongs to line 283.
constexpr ActiveWindow kWindow525{0, 767, 283, 263};

// Copies `rows` rows of `width` floats and clears the rest of each `fullWidth`-float output row.
void copyRows(const float* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride, int width,
              int fullWidth, int rows) {
    // Strides count bytes, not floats, so the rows are walked with byte pointers.
    const auto* from = reinterpret_cast<const uint8_t*>(source);
    const size_t copied = static_cast<size_t>(width) * sizeof(float);
    // The width must not exceed fullWidth: a negative difference would turn into a huge size_t and
    // the clear would run far past the row. copyPlanes clamps the width before calling.
    const size_t cleared = static_cast<size_t>(fullWidth - width) * sizeof(float);
    for (int y = 0; y < rows; ++y, from += sourceStride, target += targetStride) {
        std::memcpy(target, from, copied);
        if (cleared) std::memset(target + copied, 0, cleared);
    }
}

std::string paths(size_t count) { return to_string(count) + (count == 1 ? " path" : " paths"); }

// "; accepted: ..." with the kinds this build runs, those that need a model_path apart.
std::string runnableKinds() {
    std::string plain;
    std::string neural;
    for (int32_t i = 0; i < tsr_decoder_kind_count(); ++i) {
        const int32_t kind = tsr_decoder_kind_at(i);
        // The message text already starts with "auto", so that kind is skipped here to avoid
        // listing it twice.
        if (kind == TSR_DEC_AUTO || !tsr_decoder_kind_is_available(kind)) continue;
        std::string& list = tsr_decoder_kind_needs_model(kind) ? neural : plain;
        list += (list.empty() ? "" : ", ") + std::string(tsr_decoder_kind_name(kind));
    }
    return "; accepted: auto, " + plain + (neural.empty() ? "" : "; with model_path: " + neural);
}

// color_family in any case; "grey" is the same family as "gray".
std::string colorFamilyName(const std::string& given) {
    std::string family;
    // tolower is undefined for negative values other than EOF, so a char with its high bit set has
    // to pass through unsigned char first.
    for (const char c : given) family.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (family == "grey") family = "gray";
    // An empty name is passed on as it is; chooseOutput then picks the default from the decoder
    // argument.
    if (family.empty() || family == "gray" || family == "yuv" || family == "rgb") return family;
    throw KivrelException("Unknown color_family \"" + given + "\": accepted gray (or grey), yuv or rgb, in any case");
}

}  // namespace

// Any failure in configure throws out of the constructor, so an object that exists has been
// committed and had its size checked.
Kivrel4fscSource::Kivrel4fscSource(const Kivrel4fscOptions& options) { configure(options); }

// A Y/C extra is a luma file and a chroma file of one capture: the lists pair up by position, so
// each channel is only ever repaired from its own kind of samples.
void Kivrel4fscSource::addExtraSources(const Kivrel4fscOptions& options) {
    const size_t lumas = options.compositeExtraSources.size();
    const size_t chromas = options.chromaExtraSources.size();
    if (options.chromaPath.empty()) {
        // Without a main chroma file there is nothing for these extras to pair with, so they are
        // refused rather than ignored.
        if (chromas != 0)
            throw KivrelException("dropout_chroma_extra_sources has " + paths(chromas) +
                                  " but the source is composite (no chroma_or_pb_source): give its extra captures in "
                                  "dropout_composite_or_luma_extra_sources only");
        for (const std::string& path : options.compositeExtraSources) source_.addExtraComposite(path);
        return;
    }
    // Checked before the first pair is added, since the loop below indexes both lists with the
    // same counter. Two lumas and one chroma would otherwise read past the end of the chroma list.
    if (lumas != chromas)
        throw KivrelException("dropout_composite_or_luma_extra_sources has " + paths(lumas) +
                              " but dropout_chroma_extra_sources has " + paths(chromas) +
                              ": a Y/C source takes one chroma file for each luma file, paired in order");
    for (size_t i = 0; i < lumas; ++i)
        source_.addExtraYC(options.compositeExtraSources[i], options.chromaExtraSources[i]);
}

void Kivrel4fscSource::configure(const Kivrel4fscOptions& options) {
    // Only decoder "secam" forces the standard at opening. Any other choice passes a null params
    // pointer, and the standard is then read back from the opened source.
    tsr_video_params secam{};
    secam.standard = TSR_STD_SECAM;
    const tsr_video_params* params = options.decoder == "secam" ? &secam : nullptr;
    if (options.chromaPath.empty())
        source_.openComposite(options.compositeOrLumaPath, params);
    else
        source_.openYC(options.compositeOrLumaPath, options.chromaPath, params);
    addExtraSources(options);

    const tsr_video_info& info = source_.videoInfo();
    // Both flags come from the opened source rather than the decoder argument, and the steps below
    // depend on them: the default window, the permitted formats and the automatic decoder kind.
    isSecam_ = info.standard == TSR_STD_SECAM;
    // PAL-M uses PAL colour on a 525-line raster, so it shares the line numbering and default
    // window of NTSC.
    is525Line_ = info.standard == TSR_STD_NTSC || info.standard == TSR_STD_PAL_M;

    // The window has to come first: chooseOutput tests its line count for 4:4:0, and
    // setDecoderOptions sends its bounds to the decoder.
    resolveWindow(options);
    const std::string outputFormat = chooseOutput(options);
    const int32_t kind = chooseDecoderKind(options);
    source_.createDecoder(kind);
    setDecoderOptions(options, kind, outputFormat);
    if (options.dropoutCorrect) source_.setDropout(true, options.dropoutOvercorrect, options.dropoutIntra);
    if (tsr_decoder_kind_needs_model(kind)) {
        // An unlisted or empty provider name becomes 0, the automatic choice, without an error.
        const int32_t backend = lookUp(kProviders, options.onnxProvider).value_or(0);
        source_.setNnModel(options.modelPath, backend, modelPrecision(options.modelPrecision));
    }
    // Options, dropout settings and the model are handed over before this call, and the output
    // size is read after it.
    source_.commit();

    const tsr_decoder_output_info& output = source_.outputInfo();
    // Both bounds are inclusive, hence the + 1: row samples 0 to 947 make 948 columns. A different
    // decoder size would make the host's planes and the decoded rows disagree, so it is an error.
    const int expectedWidth = rowLast_ - rowFirst_ + 1;
    const int expectedHeight = lastFrameLine_ - firstFrameLine_ + 1;
    if (output.width != expectedWidth || output.height != expectedHeight)
        throw KivrelException("Decoder returned " + to_string(output.width) + "x" + to_string(output.height) +
                              " for a " + to_string(expectedWidth) + "x" + to_string(expectedHeight) +
                              " active window");
    width_ = output.width;
    height_ = output.height;
    frameCount_ = output.frame_count;
    dropoutCorrect_ = options.dropoutCorrect;
    dropoutOvercorrect_ = options.dropoutOvercorrect;
    annotateDropouts_ = options.annotateDropouts;
}

void Kivrel4fscSource::resolveWindow(const Kivrel4fscOptions& options) {
    const ActiveWindow& standard = is525Line_ ? kWindow525 : kWindow625;
    const int32_t rowWidth = source_.videoInfo().field_width;

    // A negative sample counts back from the end of the row.
    const auto resolveSample = [rowWidth](int32_t sample) {
        if (sample <= -rowWidth || sample >= rowWidth)
            throw KivrelException("Active sample " + to_string(sample) + " is more than one " + to_string(rowWidth) +
                                  "-sample row away from the start of the digital active line");
        return sample < 0 ? sample + rowWidth : sample;
    };
    // window_ keeps the resolved, non-negative standard samples, which later go into the frame
    // properties. rowFirst_ and rowLast_ hold the same bounds in the source's alignment, and those
    // are what the decoder receives.
    window_.firstSample = resolveSample(options.firstActiveSample.value_or(standard.firstSample));
    window_.lastSample = resolveSample(options.lastActiveSample.value_or(standard.lastSample));
    rowFirst_ = source_.standardSampleToRowSample(window_.firstSample);
    rowLast_ = source_.standardSampleToRowSample(window_.lastSample);
    // Compared after the conversion, because a range that ascends in standard samples can still
    // end up reversed in the source's own row alignment.
    if (rowLast_ < rowFirst_)
        throw KivrelException("Active sample range " + to_string(window_.firstSample) + ".." +
                              to_string(window_.lastSample) +
                              " runs off the end of the source's rows: in the source's own alignment they are samples " +
                              to_string(rowFirst_) + " and " + to_string(rowLast_) + " of a " + to_string(rowWidth) +
                              "-sample row");

    // Line numbers must not be compared before they are mapped: the 525-line default runs from 283
    // to 263, which looks reversed but is top to bottom once both are frame lines.
    window_.firstLine = options.firstActiveLine.value_or(standard.firstLine);
    window_.lastLine = options.lastActiveLine.value_or(standard.lastLine);
    firstFrameLine_ = source_.signalLineToFrameLine(window_.firstLine);
    lastFrameLine_ = source_.signalLineToFrameLine(window_.lastLine);
    if (lastFrameLine_ < firstFrameLine_)
        throw KivrelException(
            "Active line " + to_string(window_.firstLine) + " sits below line " + to_string(window_.lastLine) +
            " in the woven frame, so they are not a top-to-bottom range. The first bound names the window's topmost "
            "line, and the two fields' line numbers interleave rather than run down the raster (this system's "
            "standard window is " +
            to_string(standard.firstLine) + ".." + to_string(standard.lastLine) + ")");
}

// Sets kind_ and returns the matching library format name. The two must stay in step, because
// kind_ decides the host's format and how GetFrame delivers the pixels.
std::string Kivrel4fscSource::chooseOutput(const Kivrel4fscOptions& options) {
    std::string family = colorFamilyName(options.colorFamily);
    // With no family given, the "mono" decoder yields a single gray plane and other decoders yield
    // YUV.
    if (family.empty()) family = options.decoder == "mono" ? "gray" : "yuv";
    if (isSecam_ && family == "rgb") throw KivrelException("RGB output is not supported for SECAM");
    if (family == "gray") {
        kind_ = OutputKind::Gray;
        return "grays";
    }
    if (family == "rgb") {
        kind_ = OutputKind::Rgb;
        return "rgbs";
    }
    if (!isSecam_) {
        kind_ = OutputKind::Yuv444;
        return "yuv444ps";
    }
    // 4:4:0 weaves the chroma rows of both fields, so the window spans whole pairs of line pairs.
    kind_ = OutputKind::Yuv440;
    const int32_t lines = lastFrameLine_ - firstFrameLine_ + 1;
    // Each chroma plane has half the lines, and those rows are shared by two fields. A window of
    // 576 lines gives 288 chroma rows, 144 per field; 574 lines leave a remainder of 2 and are
    // refused.
    if (lines % 4 != 0)
        throw KivrelException("SECAM 4:4:0 output needs an active line count divisible by 4, but lines " +
                              to_string(window_.firstLine) + ".." + to_string(window_.lastLine) + " span " +
                              to_string(lines));
    return "yuv440ps";
}

int32_t Kivrel4fscSource::chooseDecoderKind(const Kivrel4fscOptions& options) const {
    // A SECAM source gets its decoder kind named outright, while other standards leave the choice
    // to the library.
    if (options.decoder.empty() || options.decoder == "auto") return isSecam_ ? TSR_DEC_SECAM : TSR_DEC_AUTO;
    int32_t kind = TSR_DEC_AUTO;
    // The library's own name table decides what is valid, so new kinds need no change here. On
    // failure kind is not used, and the message lists what can run.
    if (tsr_decoder_kind_from_name(options.decoder.c_str(), &kind) != TSR_OK)
        throw KivrelException("Unknown decoder: " + options.decoder + runnableKinds());
    // Model path and standard are checked before a decoder is created, so the user gets a message
    // in terms of the script arguments.
    if (tsr_decoder_kind_needs_model(kind)) {
        if (options.modelPath.empty())
            throw KivrelException(
                "Neural-network decoder selected but no model path was supplied (provide model_path)");
        if (source_.videoInfo().standard != TSR_STD_NTSC)
            throw KivrelException("Neural-network decoders are NTSC-only");
    }
    return kind;
}

// Must run between createDecoder and commit, with the window already resolved and outputFormat
// taken from chooseOutput.
void Kivrel4fscSource::setDecoderOptions(const Kivrel4fscOptions& options, int32_t kind,
                                         const std::string& outputFormat) {
    source_.setOptF64("chroma_gain", options.chromaGain);
    source_.setOptF64("chroma_phase_deg", options.chromaPhase);
    source_.setOptF64("chroma_nr_level", options.chromaNr);
    source_.setOptF64("luma_nr_level", options.lumaNr);
    // These are row samples and frame lines, not the user's standard samples and signal lines.
    // configure later expects an output of exactly this size.
    source_.setOptI32Required("first_active_sample", rowFirst_);
    source_.setOptI32Required("last_active_sample", rowLast_);
    source_.setOptI32Required("first_active_frame_line", firstFrameLine_);
    source_.setOptI32Required("last_active_frame_line", lastFrameLine_);
    source_.setOptI32("thread_count", options.decoderInstances);
    source_.setOptBool("reverse_field_order", options.reverseFields);
    source_.setOptBool("phase_compensation", options.phaseCompensation);
    // An empty string leaves the library's setting untouched and classicColorDifferences_ false.
    // The exact text "classic" sets the flag, which changes the _Matrix value written to each
    // frame.
    if (!options.colorDifferencePrecision.empty()) {
        source_.setOptStr("color_difference_precision", options.colorDifferencePrecision);
        classicColorDifferences_ = options.colorDifferencePrecision == "classic";
    }
    if (!options.broadcastScalingPrecision.empty())
        source_.setOptStr("broadcast_scaling_precision", options.broadcastScalingPrecision);
    source_.setOptStrRequired("output_format", outputFormat);
    // The nn_ options are sent only when the chosen kind needs a model.
    if (tsr_decoder_kind_needs_model(kind)) {
        source_.setOptF64("nn_input_magnitude_scale", options.modelInputScale);
        source_.setOptBool("nn_chroma_bandpass", options.modelChromaBandpass);
    }
}

// Fields of extra are filled only when their data exists, each group guarded by its own flag, so
// the caller should pass a fresh FrameExtra for every frame.
void Kivrel4fscSource::GetFrame(int n, uint8_t* const* planes, const ptrdiff_t* strides, int planeCount,
                                FrameExtra& extra) {
    if (kind_ == OutputKind::Yuv440)
        decodeAndCopy(n, planes, strides, planeCount, extra);
    else
        source_.decodeInto(n, reinterpret_cast<void* const*>(planes), strides, planeCount);
    tsr_dropout_stats stats{};
    // Asked after the decode above, since the numbers describe the frame just decoded. When none
    // are available hasStats stays false and no statistics are reported.
    if (dropoutCorrect_ && source_.lastDropoutStats(stats)) {
        extra.hasStats = true;
        extra.corrected = stats.corrected;
        extra.failed = stats.failed;
        extra.totalDistance = stats.total_distance;
    }
    // Annotation does not depend on correction being on. hasSpans is set even if the list is
    // empty, which tells a frame without dropouts from one that was not annotated.
    if (annotateDropouts_) {
        source_.dropoutSpans(n, dropoutOvercorrect_, extra.spans);
        extra.hasSpans = true;
    }
}

// 4:4:0 chroma planes hold as many rows as the frame's line order gave, so these frames come
// through the library's own frame; everything else is decoded straight into the host's planes.
void Kivrel4fscSource::decodeAndCopy(int n, uint8_t* const* planes, const ptrdiff_t* strides, int planeCount,
                                     FrameExtra& extra) {
    // The plane pointers read in copyPlanes belong to this frame, so it has to stay alive until
    // the copy is done.
    const FramePtr frame = source_.decodeFrame(n);
    tsr_chroma_ident ident{};
    // A failed query is not an error: the pixels are still delivered and only the SECAM property
    // is left out.
    if (isSecam_ && tsr_frame_get_chroma_ident(frame.get(), &ident) == TSR_OK) {
        extra.hasSecamIdent = true;
        extra.secamFirstRowIsDr = ident.first_active_row_is_dr;
    }
    copyPlanes(frame.get(), planes, strides, planeCount);
}

void Kivrel4fscSource::copyPlanes(const tsr_frame* frame, uint8_t* const* planes, const ptrdiff_t* strides,
                                  int planeCount) const {
    static constexpr int32_t kYuv[] = {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR};
    // Limits the loop to the three entries of kYuv, whatever plane count the caller passes.
    const int count = std::min(planeCount, static_cast<int>(std::size(kYuv)));
    for (int p = 0; p < count; ++p) {
        const float* data = nullptr;
        ptrdiff_t stride = 0;
        if (const tsr_status status = tsr_frame_get_plane_float(frame, kYuv[p], &data, &stride); status != TSR_OK)
            throw KivrelException(std::string("failed to read plane: ") + tsr_status_str(status));
        int rows = height_;
        int copied = width_;
        if (p > 0) {
            tsr_plane_info info{};
            if (tsr_frame_get_plane_info(frame, kYuv[p], &info) != TSR_OK)
                throw KivrelException("failed to read chroma plane info");
            rows = height_ / 2;
            // The copy below trusts this row count for both reading and writing, so a mismatch has
            // to stop it before any row is touched.
            if (info.rows != rows)
                throw KivrelException("4:4:0 chroma plane has " + to_string(info.rows) + " rows, expected " +
                                      to_string(rows));
            // A chroma plane narrower than the luma is copied as far as it goes and the rest of
            // the row is set to 0, the neutral value of float chroma. A wider one is cut at the
            // output width.
            copied = std::clamp(info.width, 0, width_);
        }
        copyRows(data, stride, planes[p], strides[p], copied, width_, rows);
    }
}
