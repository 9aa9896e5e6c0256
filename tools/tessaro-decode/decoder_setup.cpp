#include "decoder_setup.h"

#include <limits>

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

void setOption(tsr_decoder* decoder, const DecoderOption& option, const DecoderRequest& request) {
    const bool applies = tsr_decoder_has_option(decoder, option.name.c_str()) == TSR_OK;
    if (!applies && request.skipInapplicable) return;
    if (trySet(decoder, option)) return;
    const std::string what = option.flag == "--set" ? "--set " + option.name + "=" + option.value : option.flag;
    if (!applies)
        throw Failure(what + ": the " + kindName(request.kind) + " decoder has no option \"" + option.name + "\"");
    throw Failure(what + ": option \"" + option.name + "\" takes " +
                  expectedValue(option.name.c_str()) + ", not \"" + option.value + "\"");
}

}  // namespace

Decoder createDecoder(tsr_video* video, const Arguments& args, const DecoderRequest& request) {
    tsr_decoder* created = nullptr;
    if (tsr_decoder_create(video, request.kind, &created) != TSR_OK) failWithLibraryError("creating the decoder");
    Decoder decoder(created);
    const DecoderOption format{"--output-format", "output_format", findName(outputFormatNames(), request.outputFormat),
                               ValueType::Text};
    setOption(decoder.get(), format, request);
    for (const DecoderOption& option : args.options) setOption(decoder.get(), option, request);
    if (request.threads)
        setOption(decoder.get(), {"--threads", "thread_count", std::to_string(*request.threads), ValueType::Integer},
                  request);
    if (args.dropout.correct && tsr_decoder_set_dropout(decoder.get(), &args.dropout) != TSR_OK)
        failWithLibraryError("setting up dropout correction");
    if (tsr_decoder_commit(decoder.get()) != TSR_OK)
        failWithLibraryError("setting up the " + kindName(request.kind) + " decoder");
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
