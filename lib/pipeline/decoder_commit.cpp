/*
 * Turns a decoder's stored options into a ready set of worker instances, once per decoder.
 * commitDecoder checks the options in stages, applies crop overrides to a copy of the video
 * parameters, configures the output writer and builds one instance per worker, or two lists of
 * them when luma and chroma come from separate files. The checks and builders report through
 * set_error and a status, and the first failure ends the commit. Instances gather in local lists
 * and move into the decoder only after the builds succeed; the committed flag is set last.
 */
#include "pipeline/decoder_commit.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error_state.h"
#include "base/guard.h"
#include "base/name_match.h"
#include "decoders/mono_decoder.h"
#include "output/pixel_formats.h"

namespace registry = tsr::decoders::registry;
using tsr::detail::set_error;
using tsr::metadata::VideoParameters;
using tsr::metadata::VideoSystem;
using tsr::output::OutputClamp;
using tsr::output::OutputWriter;
using tsr::output::PixelFormat;

namespace {

tsr_status invalid(const std::string& text) { return set_error(TSR_E_INVALID_ARG, "tsr_decoder_commit: " + text); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Null means the option was not set, which callers treat as keeping the default; an option set to
// empty text still returns a pointer and is checked like other text. The pointer refers into maps.
const std::string* findText(const registry::OptionMaps& maps, const std::string& name) {
    const auto it = maps.texts.find(name);
    return it == maps.texts.end() ? nullptr : &it->second;
}

constexpr std::pair<std::string_view, OutputClamp> CLAMP_MODES[] = {
    {"none", OutputClamp::None},
    {"legal_rgb_sdr", OutputClamp::LegalRgbSdr},
    {"legal_rgb_hdr", OutputClamp::LegalRgbHdr},
    {"legal_ycbcr_bt601", OutputClamp::LegalYcbcrBt601},
};

// An empty result means an unknown name. It differs from OutputClamp::None, which is the valid
// choice "none".
std::optional<OutputClamp> parseClampMode(const std::string& text) {
    for (const auto& [name, mode] : CLAMP_MODES)
        if (tsr::detail::matchesName(text, name)) return mode;
    return std::nullopt;
}

// Covers the 16-bit and the float variant, which the writer's PixelFormat alone could not tell
// apart.
bool is440Code(int32_t code) { return code == TSR_PIXEL_YUV440P16 || code == TSR_PIXEL_YUV440PS; }

// Padding, headers, pixel format, clamp and the two precisions.
tsr_status readOutputOptions(const registry::OptionMaps& maps, OutputWriter::Configuration& config,
                             int32_t& pixelFormat) {
    config.paddingAmount = registry::integerOr(maps, "padding_multiple", 1);
    if (config.paddingAmount < 1 || config.paddingAmount > 1024)
        return invalid("padding_multiple must be between 1 (no padding) and 1024");
    config.outputY4m = registry::booleanOr(maps, "output_y4m_headers", false);

    // The interface code and the writer format are kept side by side because the writer format
    // loses the float choice: "yuv444ps" gives TSR_PIXEL_YUV444PS here but PixelFormat::YUV444P16
    // in config.
    pixelFormat = TSR_PIXEL_YUV444P16;
    config.pixelFormat = PixelFormat::YUV444P16;
    if (const std::string* text = findText(maps, "output_format")) {
        const tsr::output::PixelFormatEntry* found = tsr::output::findPixelFormat(*text);
        if (!found) return invalid("unknown output_format " + quoted(*text));
        pixelFormat = found->code;
        config.pixelFormat = found->writerFormat;
    }
    // Without the option, the clamp keeps the default from Configuration; the two precision
    // options below work the same way.
    if (const std::string* text = findText(maps, "output_clamp")) {
        const auto clamp = parseClampMode(*text);
        if (!clamp) return invalid("unknown output_clamp " + quoted(*text));
        config.outputClamp = *clamp;
    }
    if (const std::string* text = findText(maps, "color_difference_precision")) {
        const auto precision = tsr::color::parseColorDifferencePrecision(*text);
        if (!precision) return invalid("unknown color_difference_precision " + quoted(*text));
        config.colorDifferencePrecision = *precision;
    }
    if (const std::string* text = findText(maps, "broadcast_scaling_precision")) {
        const auto precision = tsr::color::parseBroadcastScalingPrecision(*text);
        if (!precision) return invalid("unknown broadcast_scaling_precision " + quoted(*text));
        config.broadcastScalingPrecision = *precision;
    }
    return TSR_OK;
}

// SECAM accepts 4:4:0 or grey output and other systems accept anything but 4:4:0. The Y4M test
// sits only in the SECAM branch because 4:4:0 is refused outright in the other one.
tsr_status checkFormatForSystem(VideoSystem system, int32_t pixelFormat, bool y4m) {
    if (system == VideoSystem::SECAM) {
        if (!is440Code(pixelFormat) && !tsr::pipeline::isGreyFormat(pixelFormat))
            return invalid("SECAM sources decode to 4:4:0 chroma (\"yuv440ps\"/\"yuv440p16\") or luma-only "
                           "(\"grays\"/\"gray16\"); vertical chroma reconstruction is the consumer's choice");
        if (is440Code(pixelFormat) && y4m) return invalid("output_y4m_headers does not support 4:4:0 output");
    } else if (is440Code(pixelFormat)) {
        return invalid("4:4:0 output is produced only by line-sequential (SECAM) decodes");
    }
    return TSR_OK;
}

tsr_status checkChromaIdentOptions(const registry::OptionMaps& maps) {
    const std::string* mode = findText(maps, "chroma_ident_mode");
    // These comparisons are exact, so "AUTO" is refused, unlike format and clamp names, which go
    // through matchesName.
    if (mode && *mode != "auto" && *mode != "porch" && *mode != "bottles" && *mode != "manual")
        return invalid("unknown chroma_ident_mode " + quoted(*mode));
    // chroma_ident_manual and the mode "manual" must come together. An unset mode counts as not
    // manual, so giving chroma_ident_manual alone is an error, as is the mode "manual" without it.
    const bool manualMode = mode && *mode == "manual";
    if (const std::string* manual = findText(maps, "chroma_ident_manual")) {
        if (*manual != "db_first" && *manual != "dr_first")
            return invalid("unknown chroma_ident_manual " + quoted(*manual));
        if (!manualMode)
            return invalid("chroma_ident_manual is only meaningful with chroma_ident_mode=" + quoted("manual"));
    } else if (manualMode) {
        return invalid("chroma_ident_mode=" + quoted("manual") + " requires chroma_ident_manual (" + quoted("db_first") +
                       " or " + quoted("dr_first") + ")");
    }
    return TSR_OK;
}

tsr_status checkClickOptions(const registry::OptionMaps& maps) {
    const double level = registry::realOr(maps, "chroma_click_nr_level", 1.0);
    // NaN would pass both range comparisons, as each is false for it, so isfinite has to be tested
    // as well.
    if (!std::isfinite(level) || level < 0.0 || level > 1.0)
        return invalid("chroma_click_nr_level must be in [0.0, 1.0]");
    for (const std::string name : {"chroma_click_env_dip_db", "chroma_click_freq_overshoot"}) {
        const auto it = maps.reals.find(name);
        if (it == maps.reals.end()) continue;
        if (!std::isfinite(it->second) || it->second <= 0.0) return invalid(name + " must be a positive threshold");
        // An unset level counts as 1.0, so a threshold may be given alone; it is refused only next
        // to an explicit level of 0, where it would have no effect.
        if (!(level > 0.0)) return invalid(name + " is only meaningful when chroma_click_nr_level > 0");
    }
    return TSR_OK;
}

tsr_status checkZelOptions(const registry::OptionMaps& maps) {
    // Zero is a valid value for both options, so only negative numbers, and for the real one
    // infinities and NaN, are refused.
    if (maps.integers.count("zel_cg_iterations") && registry::integerOr(maps, "zel_cg_iterations", 0) < 0)
        return invalid("zel_cg_iterations must be >= 0 (0 decodes with the holographic init alone)");
    if (maps.reals.count("zel_temporal_strength")) {
        const double strength = registry::realOr(maps, "zel_temporal_strength", 0.0);
        if (!std::isfinite(strength) || strength < 0.0)
            return invalid("zel_temporal_strength must be >= 0 (0 adapts to the measured Y/C ambiguity)");
    }
    return TSR_OK;
}

// The crop options are inclusive; activeVideoEnd is exclusive.
void applyCropOverrides(VideoParameters& params, const registry::OptionMaps& maps) {
    // Options that are not set fall back to the value already in params, so a crop may override a
    // single edge.
    params.firstActiveFrameLine = registry::integerOr(maps, "first_active_frame_line", params.firstActiveFrameLine);
    params.lastActiveFrameLine = registry::integerOr(maps, "last_active_frame_line", params.lastActiveFrameLine);
    params.activeVideoStart = registry::integerOr(maps, "first_active_sample", params.activeVideoStart);
    if (maps.integers.count("last_active_sample")) {
        // A last_active_sample of 1099 gives an activeVideoEnd of 1100. The sum is made in 64 bits
        // because INT32_MAX + 1 would overflow an int32_t; the result is capped at INT32_MAX and
        // left for validateCrop to judge.
        const int64_t end = int64_t{registry::integerOr(maps, "last_active_sample", 0)} + 1;
        params.activeVideoEnd = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    }
}

// Runs after the overrides, so it checks the combination of given and default edges. Because
// activeVideoEnd is exclusive it may equal fieldWidth: with a width of 1100 the last sample may be
// 1099.
tsr_status validateCrop(const VideoParameters& params) {
    if (params.activeVideoStart < 0 || params.activeVideoStart >= params.activeVideoEnd ||
        params.activeVideoEnd > params.fieldWidth)
        return invalid("active sample crop must satisfy 0 <= first_active_sample <= last_active_sample < field_width");
    // With a fieldHeight of 300 the limit is 2 * 300 - 1 = 599, so the last line may be at most
    // 598. The 64-bit arithmetic keeps the doubling from overflowing.
    if (params.firstActiveFrameLine < 0 || params.firstActiveFrameLine > params.lastActiveFrameLine ||
        int64_t{params.lastActiveFrameLine} >= 2 * int64_t{params.fieldHeight} - 1)
        return invalid("active frame-line crop must satisfy 0 <= first_active_frame_line <= last_active_frame_line < "
                       "(2 * field_height) - 1");
    return TSR_OK;
}

// An unset, zero or negative thread_count selects the hardware thread count. The standard lets
// hardware_concurrency return 0 when it cannot tell, and then two workers are used, so the result
// is at least 1 and the instance lists are not empty.
int32_t workerCount(const registry::OptionMaps& maps) {
    const int32_t requested = registry::integerOr(maps, "thread_count", 0);
    if (requested >= 1) return requested;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 2 : static_cast<int32_t>(hardware);
}

tsr_status notBuilt(int32_t kind) {
    const std::string_view name = registry::kindName(kind);
    // An empty name marks a kind the registry does not know; a named kind that could not be built
    // gets the message about this build instead.
    if (name.empty()) return set_error(TSR_E_DECODER_UNKNOWN, "tsr_decoder_commit: unknown or unsupported decoder kind");
    return set_error(TSR_E_DECODER_UNKNOWN,
                     "tsr_decoder_commit: decoder kind " + quoted(std::string(name)) + " is not available in this build");
}

using InstanceList = std::vector<std::unique_ptr<tsr::decoders::Decoder>>;

// Mono chroma is all zero: frames without chroma planes convert to the same neutral chroma
// without clearing and reading two planes. Not for 4:4:0, which needs chroma rows, nor for Y/C
// captures, whose luma frames take the chroma decode's planes.
void useLumaOnlyMonoFrames(InstanceList& list, const VideoParameters& params) {
    for (std::unique_ptr<tsr::decoders::Decoder>& instance : list) {
        // The static_cast is unchecked, so the list must hold MonoDecoder instances; the caller
        // makes sure by testing for TSR_DEC_MONO first. The current configuration is copied so
        // that only lumaOnlyFrames changes.
        auto& mono = static_cast<tsr::decoders::mono::MonoDecoder&>(*instance);
        tsr::decoders::mono::MonoDecoder::MonoConfiguration config = mono.configuration();
        config.lumaOnlyFrames = true;
        mono.updateConfiguration(params, config);
    }
}

tsr_status buildInstances(int32_t kind, const registry::OptionMaps& maps,
                          const std::shared_ptr<tsr::nn::InferenceEngine>& engine, int32_t count,
                          const VideoParameters& params, InstanceList& list) {
    // On failure the list may hold the instances built so far. commitDecoder then returns, and its
    // local lists destroy them.
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<tsr::decoders::Decoder> decoder = registry::build(kind, maps);
        if (!decoder) return notBuilt(kind);
        // A null engine skips the model step, which is how the luma side of a Y/C capture is built
        // even when a model is loaded.
        if (engine && !registry::applyNnModel(kind, *decoder, engine))
            return set_error(TSR_E_DECODER_INCOMPATIBLE, "tsr_decoder_commit: NN model bound to a non-NN decoder kind");
        // Old error text is cleared so that detail_or below picks up only what configure reports,
        // or else its fallback message.
        tsr::detail::clear_last_error();
        if (!decoder->configure(params))
            return set_error(TSR_E_DECODER_INCOMPATIBLE,
                             "tsr_decoder_commit: " + tsr::detail::detail_or("decoder rejected the input video parameters"));
        // Later instances share with the first one, and only after their own configure has
        // succeeded.
        if (!list.empty()) decoder->shareKeptWork(*list.front());
        list.push_back(std::move(decoder));
    }
    return TSR_OK;
}

}  // namespace

namespace tsr::pipeline {

tsr_status commitDecoder(tsr_decoder& decoder) {
    // A repeated commit succeeds without reading the options again, so options changed after the
    // first commit have no effect through this path.
    if (decoder.committed) return TSR_OK;
    tsr_video* video = decoder.video;
    if (!video || !video->primary.source) return invalid("video has no source");
    const registry::OptionMaps& maps = decoder.options;
    const VideoSystem system = video->primary.source->parameters().system;
    // The resolved kind is used from here on; decoder.kind keeps what was asked for, and finish
    // stores the result in resolvedKind.
    const int32_t kind = registry::resolveAuto(decoder.kind, system);

    OutputWriter::Configuration config;
    int32_t pixelFormat = TSR_PIXEL_YUV444P16;
    tsr_status status = readOutputOptions(maps, config, pixelFormat);
    // Each check runs only if the ones before it passed, so the error text belongs to the first
    // problem found. The format check needs the pixelFormat that readOutputOptions fills in.
    if (status == TSR_OK) status = checkFormatForSystem(system, pixelFormat, config.outputY4m);
    if (status == TSR_OK) status = checkChromaIdentOptions(maps);
    if (status == TSR_OK) status = checkClickOptions(maps);
    if (status == TSR_OK) status = checkZelOptions(maps);
    if (status != TSR_OK) return status;

    metadata::LdDecodeMetaData* metadata = video->primary.metadata.get();
    if (!metadata) return set_error(TSR_E_METADATA_MISSING, "tsr_decoder_commit: failed to resolve video metadata");
    // This is a copy, so the crop overrides reach the writer and the instances through params and
    // do not alter the parameters held by the metadata.
    VideoParameters params = metadata->getVideoParameters();
    applyCropOverrides(params, maps);
    if (status = validateCrop(params); status != TSR_OK) return status;
    if (is440Code(pixelFormat)) {
        const int32_t lines = params.lastActiveFrameLine - params.firstActiveFrameLine + 1;
        if (lines % 4 != 0)
            return invalid("4:4:0 output weaves both fields' chroma rows, so the active frame-line crop must span a "
                           "multiple of 4 lines (got " + std::to_string(lines) + ")");
    }
    // Up to this point only local variables have changed, so a refused option or crop leaves the
    // metadata and the writer as they were.
    metadata->setIsFirstFieldFirst(!registry::booleanOr(maps, "reverse_field_order", false));
    decoder.writer.updateConfiguration(params, config);

    // Both successful exits go through this lambda, so the resolved values and the committed flag
    // are stored in the same way with or without instances.
    const auto finish = [&] {
        decoder.resolvedKind = kind;
        decoder.params = params;
        decoder.writerConfig = config;
        decoder.pixelFormat = pixelFormat;
        decoder.committed = true;
        return TSR_OK;
    };
    // With this kind no instances, worker pool or scratch buffers are created; the commit only
    // settles the parameters and the output configuration.
    if (kind == TSR_DEC_NONE) return finish();

    const int32_t workers = workerCount(maps);
    // Checked before any instance is built, so a missing model gets its own error code.
    if (registry::kindUsesNn(kind) && !decoder.engine)
        return set_error(TSR_E_NN_MODEL_LOAD, "tsr_decoder_commit: NN decoder kind requires tsr_decoder_set_nn_model first");

    InstanceList main;
    InstanceList chroma;
    // A Y/C capture decodes its luma file as luma only and its chroma file with the chosen kind.
    if (video->chroma) {
        // Both lists get the same number of instances, because a decode uses the same worker index
        // in instances and chromaInstances.
        status = buildInstances(kind, maps, decoder.engine, workers, params, chroma);
        if (status == TSR_OK) status = buildInstances(TSR_DEC_MONO, maps, nullptr, workers, params, main);
    } else {
        status = buildInstances(kind, maps, decoder.engine, workers, params, main);
        if (status == TSR_OK && kind == TSR_DEC_MONO && !is440Code(pixelFormat)) useLumaOnlyMonoFrames(main, params);
    }
    if (status != TSR_OK) return status;

    // The builds have succeeded, so the decoder's own state may now be replaced. One scratch
    // object is made per worker, indexed like the instances.
    decoder.pool = std::make_unique<WorkerPool>(workers);
    decoder.scratch.clear();
    for (int32_t i = 0; i < workers; ++i) decoder.scratch.push_back(std::make_unique<tsr_decode_scratch>());
    // Room for the frames a caller holds back to put the workers' frames in order.
    decoder.framePool = std::make_shared<FramePool>(4 * static_cast<size_t>(workers));
    // The first instance can speak for the rest, since the list was built from the same kind,
    // options and parameters.
    decoder.lookBehind = main.front()->getLookBehind();
    decoder.lookAhead = main.front()->getLookAhead();
    decoder.reuseStride = main.front()->getReuseStride();
    if (!chroma.empty()) {
        decoder.chromaLookBehind = chroma.front()->getLookBehind();
        decoder.chromaLookAhead = chroma.front()->getLookAhead();
        // For a Y/C capture the chroma decoder's stride replaces the one of the mono luma decoder,
        // while the look ranges are kept separately for each file.
        decoder.reuseStride = chroma.front()->getReuseStride();
    }
    decoder.instances = std::move(main);
    decoder.chromaInstances = std::move(chroma);
    decoder.workerCount = workers;
    return finish();
}

}  // namespace tsr::pipeline
