/*
 * Wraps the decoding library's C calls in one object that owns the video, decoder and model
 * handles. The calls have an order: open a source, add extra sources, create the decoder, set
 * options and perhaps a model, commit, then decode. Most calls go through one helper that clears
 * the library's last error, runs the call and throws if the status is not OK. Info structures are
 * cached when a source is opened and when the decoder is committed, so the accessors hold zeros
 * before those points.
 */
#include "tessarosource.h"

#include <cstdlib>
#include <mutex>

#include "gpupreload.h"
#include "tsrlog.h"

namespace {

// The library's own message when it left one, else the context and the status name.
std::string errorText(tsr_status status, const std::string& context) {
    const char* message = tsr_last_error();
    // An empty message counts as none, so the caller still gets the context and status name, as in
    // "failed to open source: " followed by the name.
    if (message && *message) return message;
    return context + ": " + tsr_status_str(status);
}

void check(tsr_status status, const std::string& context) {
    if (status != TSR_OK) throw KivrelException(errorText(status, context));
}

// Every call starts from an empty last error, so a stale message is never reported.
template <typename Call>
void call(const std::string& context, Call&& body) {
    tsr_clear_last_error();
    check(body(), context);
}

void ensureTsrInit() {
    // A function-local static is initialised once, even with several threads. Its status is kept,
    // so after a failed init every later TessaroSource throws as well.
    static const tsr_status status = tsr_init();
    if (status != TSR_OK) throw KivrelException(std::string("tsr_init failed: ") + tsr_status_str(status));
}

// Once a model exists, the inference runtime is released before the process ends.
void ensureShutdownRegistered() {
    static std::once_flag once;
    // Without the once flag each loaded model would add another exit handler and tsr_shutdown
    // would run repeatedly.
    std::call_once(once, [] { std::atexit(tsr_shutdown); });
}

}  // namespace

TessaroSource::TessaroSource() { ensureTsrInit(); }

TessaroSource::~TessaroSource() {
    // The decoder was created from the video and may have been given the model, so it is freed
    // before both.
    tsr_decoder_free(decoder_);
    tsr_nn_model_free(model_);
    tsr_video_free(video_);
}

void TessaroSource::readVideoInfo() {
    call("failed to read video info", [&] { return tsr_video_get_info(video_, &videoInfo_); });
}

// Fills videoInfo_ straight after opening, so videoInfo() is usable before any decoder exists.
void TessaroSource::openComposite(const std::string& path, const tsr_video_params* params) {
    call("failed to open source",
         [&] { return tsr_video_open_composite(path.c_str(), nullptr, params, &video_); });
    readVideoInfo();
}

void TessaroSource::openYC(const std::string& luma, const std::string& chroma, const tsr_video_params* params) {
    call("failed to open Y/C source",
         [&] { return tsr_video_open_yc(luma.c_str(), chroma.c_str(), nullptr, params, &video_); });
    readVideoInfo();
}

void TessaroSource::addExtraComposite(const std::string& path) {
    call("failed to add extra source",
         [&] { return tsr_video_add_extra_source_composite(video_, path.c_str(), nullptr); });
}

void TessaroSource::addExtraYC(const std::string& luma, const std::string& chroma) {
    call("failed to add extra Y/C source",
         [&] { return tsr_video_add_extra_source_yc(video_, luma.c_str(), chroma.c_str(), nullptr); });
}

int32_t TessaroSource::signalLineToFrameLine(int32_t line) const {
    int32_t frameLine = 0;
    call("signal line conversion", [&] { return tsr_video_signal_line_to_frame_line(video_, line, &frameLine); });
    return frameLine;
}

int32_t TessaroSource::standardSampleToRowSample(int32_t sample) const {
    int32_t rowSample = 0;
    call("standard sample conversion",
         [&] { return tsr_video_standard_sample_to_row_sample(video_, sample, &rowSample); });
    return rowSample;
}

void TessaroSource::createDecoder(int32_t kind) {
    call("failed to create decoder", [&] { return tsr_decoder_create(video_, kind, &decoder_); });
}

namespace {

// Status 1 means the option does not apply to this kind, which the optional setters accept.
template <typename Set>
void setOptional(const char* name, Set&& set) {
    // Only the invalid-argument status is turned into success; every other failure still throws,
    // with the option's name as context.
    call(name, [&] {
        const tsr_status status = set();
        return status == TSR_E_INVALID_ARG ? TSR_OK : status;
    });
}

}  // namespace

void TessaroSource::setOptF64(const char* name, double value) {
    setOptional(name, [&] { return tsr_decoder_set_option_f64(decoder_, name, value); });
}

void TessaroSource::setOptI32(const char* name, int32_t value) {
    setOptional(name, [&] { return tsr_decoder_set_option_i32(decoder_, name, value); });
}

void TessaroSource::setOptBool(const char* name, bool value) {
    setOptional(name, [&] { return tsr_decoder_set_option_bool(decoder_, name, value); });
}

void TessaroSource::setOptStr(const char* name, const std::string& value) {
    setOptional(name, [&] { return tsr_decoder_set_option_str(decoder_, name, value.c_str()); });
}

// Goes straight through call, so the invalid-argument status that setOptI32 swallows is an error
// here.
void TessaroSource::setOptI32Required(const char* name, int32_t value) {
    call(name, [&] { return tsr_decoder_set_option_i32(decoder_, name, value); });
}

void TessaroSource::setOptStrRequired(const char* name, const std::string& value) {
    call(name, [&] { return tsr_decoder_set_option_str(decoder_, name, value.c_str()); });
}

void TessaroSource::setDropout(bool correct, bool overcorrect, bool intra) {
    tsr_dropout_settings settings{};
    settings.correct = correct;
    settings.overcorrect = overcorrect;
    settings.intra = intra;
    call("dropout configuration", [&] { return tsr_decoder_set_dropout(decoder_, &settings); });
}

// Needs decoder_ to exist already, since the loaded model is attached to it at the end.
void TessaroSource::setNnModel(const std::string& path, int32_t backend, int32_t precision) {
    // Every backend other than CPU and CoreML counts as a GPU one, which decides both the preload
    // and whether a CPU retry is allowed.
    const bool gpu = backend != TSR_NN_CPU && backend != TSR_NN_COREML;
    if (gpu) gpupreload::ensureLoaded();
    tsr_nn_session_opts opts;
    // Defaults come first so that fields not assigned below keep the library's values.
    tsr_nn_session_opts_default(&opts);
    opts.backend = backend;
    opts.precision = precision;
    opts.intra_op_threads = 0;  // the runtime's own choice
    opts.caller_tag = 1;
    // This load does not use call because a GPU failure must not throw yet; the status is examined
    // first.
    tsr_clear_last_error();
    tsr_status status = tsr_nn_model_load_from_file(path.c_str(), &opts, &model_);
    if (status != TSR_OK && gpu) {
        // The text has to be saved before the retry, which clears the last error.
        std::string failure = errorText(status, "NN backend unavailable");
        // The provider report ends its last line; the warning goes on after it.
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        opts.backend = TSR_NN_CPU;
        tsr_clear_last_error();
        status = tsr_nn_model_load_from_file(path.c_str(), &opts, &model_);
        // The warning is given only if the CPU load worked. If it failed too, the check below
        // throws with the message of the CPU attempt, not the GPU one.
        if (status == TSR_OK)
            tsrlog::warn(failure +
                         "; the requested onnx_provider could not be used and this decode falls back to the CPU, "
                         "which is far slower. Pass onnx_provider=\"auto\" to select the best provider this host "
                         "can actually run.");
    }
    check(status, "failed to load NN model");
    call("failed to attach NN model", [&] { return tsr_decoder_set_nn_model(decoder_, model_); });
    // Exit handlers run in reverse order of registration, so registering after the load places the
    // shutdown ahead of handlers registered earlier.
    ensureShutdownRegistered();
}

// Both info structures are read after the commit because they describe the decoder with its final
// options.
void TessaroSource::commit() {
    call("failed to commit decoder", [&] { return tsr_decoder_commit(decoder_); });
    call("failed to read output info", [&] { return tsr_decoder_get_output_info(decoder_, &outputInfo_); });
    call("failed to read picture info", [&] { return tsr_decoder_get_picture_info(decoder_, &pictureInfo_); });
}

// The raw pointer is wrapped as soon as the call succeeds, so the caller owns the frame and
// FrameDeleter frees it.
FramePtr TessaroSource::decodeFrame(int64_t n) {
    tsr_frame* frame = nullptr;
    call("failed to decode frame", [&] { return tsr_decode_frame(decoder_, n, &frame); });
    return FramePtr(frame);
}

// Writes into memory the caller owns; planes and strides each need planeCount entries.
void TessaroSource::decodeInto(int64_t n, void* const* planes, const ptrdiff_t* strides, int planeCount) {
    call("failed to decode frame", [&] { return tsr_decode_frame_into(decoder_, n, planes, strides, planeCount); });
}

// The one query that does not throw: false means no statistics were obtained, whatever the reason.
bool TessaroSource::lastDropoutStats(tsr_dropout_stats& stats) {
    return tsr_decoder_get_last_dropout_stats(decoder_, &stats) == TSR_OK;
}

void TessaroSource::dropoutSpans(int64_t n, bool overcorrect, std::vector<int64_t>& spans) {
    tsr_dropout_span* list = nullptr;
    int64_t count = 0;
    const int32_t mode = overcorrect ? TSR_DROPOUT_DETECT_OVERCORRECT : TSR_DROPOUT_DETECT_EXACT;
    call("failed to read dropout spans",
         [&] { return tsr_decoder_get_dropout_spans(decoder_, n, mode, &list, &count); });
    // Ownership is taken before the vector grows, so the list is freed even if an allocation
    // throws.
    std::unique_ptr<tsr_dropout_span, void (*)(tsr_dropout_span*)> owned(list, tsr_dropout_spans_free);
    // Each span adds four values: with 8 already in the vector and 3 spans, room is made for 20.
    spans.reserve(spans.size() + static_cast<size_t>(count) * 4);
    for (int64_t i = 0; i < count; ++i)
        spans.insert(spans.end(), {list[i].row, list[i].first_sample, list[i].end_sample, list[i].origin});
}
