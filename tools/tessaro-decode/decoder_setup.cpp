#include "decoder_setup.h"

#include <limits>
#include <string>

#include "names.h"
#include "numbers.h"

namespace tsr::cli {

namespace {

std::optional<int32_t> parseInt32(std::string_view text) {
    const std::optional<int64_t> value = parseInteger(text);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

bool accepts(ValueType type, ValueType wanted) { return type == ValueType::Inferred || type == wanted; }

// The library takes each option name with one type only, so the value is offered as every type
// it can be read as, narrowest first, and the first the library accepts is the one.
bool trySet(tsr_decoder* decoder, const DecoderOption& option) {
    const char* name = option.name.c_str();
    if (accepts(option.type, ValueType::Boolean))
        if (const std::optional<bool> v = parseBoolean(option.value))
            if (tsr_decoder_set_option_bool(decoder, name, *v) == TSR_OK) return true;
    if (accepts(option.type, ValueType::Integer))
        if (const std::optional<int32_t> v = parseInt32(option.value))
            if (tsr_decoder_set_option_i32(decoder, name, *v) == TSR_OK) return true;
    if (accepts(option.type, ValueType::Real))
        if (const std::optional<double> v = parseReal(option.value))
            if (tsr_decoder_set_option_f64(decoder, name, *v) == TSR_OK) return true;
    return accepts(option.type, ValueType::Text) &&
           tsr_decoder_set_option_str(decoder, name, option.value.c_str()) == TSR_OK;
}

std::string kindName(int32_t kind) {
    const char* name = tsr_decoder_kind_name(kind);
    return name ? name : "none";
}

const char* expectedValue(const char* name) {
    tsr_option_info info{};
    if (tsr_option_find(name, &info) != TSR_OK) return "text";
    switch (info.type) {
        case TSR_OPTION_BOOL: return "true or false";
        case TSR_OPTION_INT: return "a whole number";
        case TSR_OPTION_REAL: return "a finite number";
        default: return "text";
    }
}

// "the pal2d decoder", or for auto the kind it stands for here: "the auto decoder (pal2d for this capture)".
std::string decoderLabel(const tsr_video* video, int32_t kind) {
    int32_t resolved = kind;
    if (kind != TSR_DEC_AUTO || tsr_video_auto_decoder_kind(video, &resolved) != TSR_OK || resolved == TSR_DEC_AUTO)
        return "the " + kindName(kind) + " decoder";
    return "the auto decoder (" + kindName(resolved) + " for this capture)";
}

void setOption(tsr_decoder* decoder, const DecoderOption& option, const DecoderRequest& request,
               const std::string& label) {
    const bool applies = tsr_decoder_has_option(decoder, option.name.c_str()) == TSR_OK;
    if (!applies && request.skipInapplicable) return;
    if (trySet(decoder, option)) return;
    const std::string what = option.flag == "--set" ? "--set " + option.name + "=" + option.value : option.flag;
    if (!applies)
        throw Failure(what + ": " + label + " has no option \"" + option.name + "\"");
    throw Failure(what + ": option \"" + option.name + "\" takes " +
                  expectedValue(option.name.c_str()) + ", not \"" + option.value + "\"");
}

// Where the tool and the VapourSynth plugin share an option they share its default, so a capture
// decodes alike through both; the library's own defaults differ for these.
void setPluginDefaults(tsr_decoder* decoder) {
    if (tsr_decoder_has_option(decoder, "phase_compensation") == TSR_OK &&
        tsr_decoder_set_option_bool(decoder, "phase_compensation", true) != TSR_OK)
        failWithLibraryError("turning phase compensation on");
}

// The decoder's own words say which systems it takes; the user also needs to know which this is.
[[noreturn]] void failForSystem(const tsr_video* video, int32_t kind) {
    const std::string reason = tsr_last_error();
    tsr_video_info info{};
    const char* system = tsr_video_get_info(video, &info) == TSR_OK ? findName(standardNames(), info.standard) : nullptr;
    throw Failure("setting up the " + kindName(kind) + " decoder: " + reason +
                  (system ? std::string("; this capture is ") + system + " (--decoder auto picks one for it)" : ""));
}

// The decoder keeps the model running; the handle is not needed once given.
void attachModel(tsr_decoder* decoder, const Arguments& args) {
    tsr_nn_session_opts opts;
    tsr_nn_session_opts_default(&opts);
    opts.backend = args.onnxProvider;
    opts.precision = args.modelPrecision;
    // The decoding threads (one per processor unless --threads says otherwise) keep the cores busy;
    // the runtime's own threads would only compete with them.
    opts.intra_op_threads = 1;
    tsr_nn_model* model = nullptr;
    if (tsr_nn_model_load_from_file(args.model->c_str(), &opts, &model) != TSR_OK) {
        // A provider report ends every line it lists, the last one too.
        std::string reason = tsr_last_error();
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        throw Failure("loading the model " + *args.model + ": " + reason);
    }
    const tsr_status status = tsr_decoder_set_nn_model(decoder, model);
    tsr_nn_model_free(model);
    if (status != TSR_OK) failWithLibraryError("attaching the model " + *args.model);
}

}  // namespace

Decoder createDecoder(tsr_video* video, const Arguments& args, const DecoderRequest& request) {
    tsr_decoder* created = nullptr;
    if (tsr_decoder_create(video, request.kind, &created) != TSR_OK) failWithLibraryError("creating the decoder");
    Decoder decoder(created);
    const DecoderOption format{"--output-format", "output_format", findName(outputFormatNames(), request.outputFormat),
                               ValueType::Text};
    const std::string label = decoderLabel(video, request.kind);
    setOption(decoder.get(), format, request, label);
    setPluginDefaults(decoder.get());
    for (const DecoderOption& option : args.options) setOption(decoder.get(), option, request, label);
    if (request.threads)
        setOption(decoder.get(), {"--threads", "thread_count", std::to_string(*request.threads), ValueType::Integer},
                  request, label);
    if (args.model && isNeuralDecoder(request.kind)) attachModel(decoder.get(), args);
    if (args.dropout.correct && tsr_decoder_set_dropout(decoder.get(), &args.dropout) != TSR_OK)
        failWithLibraryError("setting up dropout correction");
    const tsr_status committed = tsr_decoder_commit(decoder.get());
    if (committed == TSR_E_DECODER_INCOMPATIBLE) failForSystem(video, request.kind);
    if (committed != TSR_OK) failWithLibraryError("setting up the " + kindName(request.kind) + " decoder");
    return decoder;
}

int32_t outputFormatFor(const Arguments& args, const tsr_video_info& info) {
    if (args.outputFormat) return *args.outputFormat;
    return info.standard == TSR_STD_SECAM ? TSR_PIXEL_YUV440P16 : TSR_PIXEL_YUV444P16;
}

tsr_decoder_output_info outputInfo(const tsr_decoder* decoder) {
    tsr_decoder_output_info info{};
    if (tsr_decoder_get_output_info(decoder, &info) != TSR_OK) failWithLibraryError("reading the output geometry");
    return info;
}

}  // namespace tsr::cli
