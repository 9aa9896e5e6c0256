/*
 * Turns the words after the program name into an Arguments record, or into one message saying what
 * was wrong. A static table pairs each flag with a handler; the small factories before it build
 * handlers that capture a member pointer or an option name and write into the record when the
 * parser calls them. Handlers judge one value on its own, while rules that tie flags together wait
 * for crossCheck after the last word, so flags may come in any order. The first refusal ends
 * parsing and discards the half-filled record.
 */
#include "arguments.h"

#include <functional>
#include <limits>

#include "names.h"
#include "numbers.h"

namespace tsr::cli {

namespace {

// A handler returns the reason its value was refused, or nothing.
using Problem = std::optional<std::string>;
using Handler = std::function<Problem(Arguments&, std::string_view)>;

// One row of the flag table. When takesValue is false the parser refuses "--name=value" and calls
// apply with an empty view, which such handlers ignore.
struct Flag {
    const char* name;
    bool takesValue;
    Handler apply;
};

std::string quoted(std::string_view text) {
    std::string result(1, '"');
    result.append(text).push_back('"');
    return result;
}

// Both bounds are inclusive, and out is written only on success, so a refused value leaves it as
// it was. With bounds 1 and 1024, "1024" is stored and "1025" is refused.
Problem integerIn(std::string_view text, int64_t low, int64_t high, int64_t& out) {
    const std::optional<int64_t> value = parseInteger(text);
    if (value && *value >= low && *value <= high) {
        out = *value;
        return std::nullopt;
    }
    // The type's maximum stands for "no upper limit", so the message names only the lower bound
    // instead of a nineteen-digit number.
    if (high == std::numeric_limits<int64_t>::max())
        return quoted(text) + " is not a whole number >= " + std::to_string(low);
    return quoted(text) + " is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// Stores the code found for text; an unknown name leaves out unchanged and gets a message listing
// the accepted names, with `what` as the noun.
Problem pickName(std::span<const Name> names, std::string_view what, std::string_view text, int32_t& out) {
    if (const std::optional<int32_t> code = findCode(names, text)) {
        out = *code;
        return std::nullopt;
    }
    return "unknown " + std::string(what) + " " + quoted(text) + "; accepted: " + listNames(names);
}

// Any named kind is taken (one this build lacks is refused, and said so, when the decoder is made);
// the list offered for an unknown name holds what this build runs.
Problem pickDecoder(Arguments& a, std::string_view text) {
    if (const std::optional<int32_t> code = findCode(decoderNames(), text)) {
        a.decoder = *code;
        return std::nullopt;
    }
    // Two lists, because crossCheck refuses a neural decoder without --model unless --info is
    // given.
    return "unknown decoder " + quoted(text) + "; accepted: auto, " + listNames(runnableDecoderNames(false)) +
           "; with --model: " + listNames(runnableDecoderNames(true));
}

Problem pickOutputFormat(Arguments& a, std::string_view text) {
    // Read into a local first: the field is an optional, and it must stay empty unless a valid
    // name was given, so that the default can still depend on the capture.
    int32_t format = 0;
    if (Problem problem = pickName(outputFormatNames(), "output format", text, format)) return problem;
    a.outputFormat = format;
    return std::nullopt;
}

// A flag that sets one decoder option of a known type.
Handler realOption(const char* flag, const char* name) {
    // The two pointers are captured, not the characters, so flag and name must outlive the
    // handler; the table passes string literals, which do.
    return [flag, name](Arguments& a, std::string_view text) -> Problem {
        // The number is parsed only to check it; the option keeps the user's text, and Real
        // records how to pass it on.
        if (!parseReal(text)) return quoted(text) + " is not a finite number";
        a.options.push_back({flag, name, std::string(text), ValueType::Real});
        return std::nullopt;
    };
}

// A negative gain would turn every hue round by 180 degrees, never what was meant.
Handler gainOption(const char* flag, const char* name) {
    return [flag, name](Arguments& a, std::string_view text) -> Problem {
        const std::optional<double> value = parseReal(text);
        // Zero passes and "-0.5" is refused; the null test must come first, since an empty
        // optional has no value to compare.
        if (!value || *value < 0.0) return quoted(text) + " is not a number >= 0";
        a.options.push_back({flag, name, std::string(text), ValueType::Real});
        return std::nullopt;
    };
}

Handler booleanOption(const char* flag, const char* name) {
    return [flag, name](Arguments& a, std::string_view text) -> Problem {
        const std::optional<bool> value = parseBoolean(text);
        if (!value) return quoted(text) + " is not on or off";
        // Whatever spelling parseBoolean accepted is stored as "true" or "false", so later code
        // meets just these two.
        a.options.push_back({flag, name, *value ? "true" : "false", ValueType::Boolean});
        return std::nullopt;
    };
}

Handler integerOption(const char* flag, const char* name, int64_t low, int64_t high) {
    return [=](Arguments& a, std::string_view text) -> Problem {
        int64_t value = 0;
        if (Problem problem = integerIn(text, low, high, value)) return problem;
        a.options.push_back({flag, name, std::to_string(value), ValueType::Integer});
        return std::nullopt;
    };
}

// Takes the function that yields the names, not the span, so the list is fetched when the flag is
// read rather than while the table is built.
Handler paramName(std::span<const Name> (*names)(), const char* what, int32_t tsr_video_params::*field) {
    return [=](Arguments& a, std::string_view text) -> Problem {
        a.paramsGiven = true;
        return pickName(names(), what, text, a.params.*field);
    };
}

Handler paramFlag(int32_t tsr_video_params::*field) {
    return [field](Arguments& a, std::string_view) -> Problem {
        // openCapture passes the params record on only when this is set; without it the value
        // stored next would never reach the library.
        a.paramsGiven = true;
        a.params.*field = 1;
        return std::nullopt;
    };
}

Handler set(bool Arguments::*field) {
    return [field](Arguments& a, std::string_view) -> Problem {
        a.*field = true;
        return std::nullopt;
    };
}

// A repeated flag overwrites the earlier value. The text is copied, so the record does not depend
// on the argument views.
Handler text(std::optional<std::string> Arguments::*field) {
    return [field](Arguments& a, std::string_view value) -> Problem {
        a.*field = std::string(value);
        return std::nullopt;
    };
}

// Repeats accumulate in command-line order, which matters for the extra sources: openCapture pairs
// them with their chroma files by position.
Handler append(std::vector<std::string> Arguments::*field) {
    return [field](Arguments& a, std::string_view value) -> Problem {
        (a.*field).emplace_back(value);
        return std::nullopt;
    };
}

Problem setOption(Arguments& a, std::string_view text) {
    // Splits at the first '=', so the value may contain more of them: "a=b=c" gives name "a" and
    // value "b=c". An empty name is refused, an empty value is passed on.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) return quoted(text) + " is not NAME=VALUE";
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    // The sink must know the pixel format, so this one option goes through --output-format.
    if (name == "output_format") return pickOutputFormat(a, value);
    a.options.push_back({"--set", std::string(name), std::string(value), ValueType::Inferred});
    return std::nullopt;
}

Problem snapshot(Arguments& a, std::string_view text) {
    // Splits at the first colon, so the path may hold others: "12:C:/out.png" is frame 12 and path
    // "C:/out.png".
    const size_t colon = text.find(':');
    int64_t frame = 0;
    // The missing-colon test must come first, as the later ones compute with its position. The
    // second catches an empty path; integerIn's own reason is dropped for one that shows the whole
    // form.
    if (colon == std::string_view::npos || colon + 1 == text.size() ||
        integerIn(text.substr(0, colon), 0, std::numeric_limits<int64_t>::max(), frame))
        return quoted(text) + " is not FRAME:FILE.png (FRAME a frame number from 0)";
    a.snapshots.push_back({frame, std::string(text.substr(colon + 1))});
    return std::nullopt;
}

// Every dropout flag turns correction on.
Handler dropoutFlag(int32_t tsr_dropout_settings::*field) {
    return [field](Arguments& a, std::string_view) -> Problem {
        // So --dropout-intra alone sets both correct and intra; for --dropout-correct the two
        // assignments hit the same member.
        a.dropout.correct = 1;
        a.dropout.*field = 1;
        return std::nullopt;
    };
}

const std::vector<Flag>& flags() {
    constexpr int64_t kAny = std::numeric_limits<int64_t>::max();
    // Built on the first call and kept for the life of the program, so the pointers findFlag
    // returns stay valid. The handlers hold no parsing state: results go into the Arguments they
    // are given.
    static const std::vector<Flag> table = {
        {"--chroma", true, text(&Arguments::chroma)},
        {"--sidecar", true, text(&Arguments::sidecar)},
        {"--extra-source", true, append(&Arguments::extraSources)},
        {"--extra-chroma", true, append(&Arguments::extraChromas)},
        {"--standard", true, paramName(standardNames, "standard", &tsr_video_params::standard)},
        {"--encoding", true, paramName(encodingNames, "encoding", &tsr_video_params::encoding)},
        {"--signal-state", true, paramName(signalStateNames, "signal state", &tsr_video_params::signal_state)},
        {"--frame-layout", true, paramName(frameLayoutNames, "frame layout", &tsr_video_params::frame_layout)},
        {"--subcarrier-locked", false, paramFlag(&tsr_video_params::subcarrier_locked)},
        {"--second-field-first", false, paramFlag(&tsr_video_params::second_field_first)},
        {"--decoder", true, pickDecoder},
        {"--model", true, text(&Arguments::model)},
        {"--onnx-provider", true,
         [](Arguments& a, std::string_view v) {
             return pickName(onnxProviderNames(), "ONNX provider", v, a.onnxProvider);
         }},
        {"--model-precision", true,
         [](Arguments& a, std::string_view v) {
             return pickName(modelPrecisionNames(), "model precision", v, a.modelPrecision);
         }},
        {"--output-format", true, pickOutputFormat},
        {"--raw", false, set(&Arguments::raw)},
        {"--start", true, [](Arguments& a, std::string_view v) { return integerIn(v, 0, kAny, a.start); }},
        {"--length", true,
         [](Arguments& a, std::string_view v) -> Problem {
             // Goes through a local because length is an optional, where empty means not given; 0
             // is refused.
             int64_t length = 0;
             if (Problem problem = integerIn(v, 1, kAny, length)) return problem;
             a.length = length;
             return std::nullopt;
         }},
        {"--threads", true, integerOption("--threads", "thread_count", 1, 1024)},
        {"--chroma-gain", true, gainOption("--chroma-gain", "chroma_gain")},
        {"--chroma-phase", true, realOption("--chroma-phase", "chroma_phase_deg")},
        {"--luma-nr", true, realOption("--luma-nr", "luma_nr_level")},
        {"--chroma-nr", true, realOption("--chroma-nr", "chroma_nr_level")},
        {"--padding", true, integerOption("--padding", "padding_multiple", 1, 1024)},
        {"--phase-compensation", true, booleanOption("--phase-compensation", "phase_compensation")},
        {"--reverse-fields", false,
         [](Arguments& a, std::string_view) -> Problem {
             a.options.push_back({"--reverse-fields", "reverse_field_order", "true", ValueType::Boolean});
             return std::nullopt;
         }},
        {"--dropout-correct", false, dropoutFlag(&tsr_dropout_settings::correct)},
        {"--dropout-overcorrect", false, dropoutFlag(&tsr_dropout_settings::overcorrect)},
        {"--dropout-intra", false, dropoutFlag(&tsr_dropout_settings::intra)},
        {"--set", true, setOption},
        {"--snapshot", true, snapshot},
        {"--allow-damaged", false, set(&Arguments::allowDamaged)},
        {"--info", false, set(&Arguments::info)},
        {"--progress", false, set(&Arguments::progress)},
        {"--quiet", false, set(&Arguments::quiet)},
        {"--verbose", false, set(&Arguments::verbose)},
        {"--help", false, set(&Arguments::help)},
        {"--options", true,
         [](Arguments& a, std::string_view v) -> Problem {
             // This also sets a.decoder. Once optionsOf is set, parseArguments returns before
             // crossCheck, so no INPUT is needed.
             if (Problem problem = pickDecoder(a, v)) return problem;
             a.optionsOf = a.decoder;
             return std::nullopt;
         }},
    };
    return table;
}

// Matches whole names only: "--output" does not stand for "--output-format". Returns null for an
// unknown name.
const Flag* findFlag(std::string_view name) {
    for (const Flag& flag : flags())
        if (name == flag.name) return &flag;
    return nullptr;
}

// Checks that hold between options once all are read.
Problem crossCheck(const Arguments& a, size_t positionals) {
    const size_t wanted = a.info ? 1 : 2;
    if (positionals != wanted)
        return a.info ? std::string("--info takes one INPUT and no OUTPUT") : std::string("expected INPUT and OUTPUT");
    if (!a.extraChromas.empty() && !a.chroma) return "--extra-chroma: only for a Y/C capture (with --chroma)";
    // openCapture indexes extraChromas with the position in extraSources, so equal sizes keep that
    // index in range.
    if (a.chroma && a.extraChromas.size() != a.extraSources.size())
        return "--extra-chroma: a Y/C capture needs one --extra-chroma for each --extra-source";
    // --info lifts this demand for a model, but not the next check: a model with a decoder that is
    // not neural is refused even then.
    if (isNeuralDecoder(a.decoder) && !a.model && !a.info)
        return std::string("--decoder ") + findName(decoderNames(), a.decoder) + ": needs --model PATH (an ONNX model)";
    if (a.model && !isNeuralDecoder(a.decoder))
        return "--model: only for the neural decoders (" + listNames(runnableDecoderNames(true)) + ")";
    return std::nullopt;
}

}  // namespace

std::variant<Arguments, std::string> parseArguments(std::span<const std::string_view> args) {
    Arguments a;
    std::vector<std::string_view> positionals;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a positional, since it names standard output. After "--" everything is, so
        // a file name may begin with a dash; positionals may also stand between flags.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // For "--start=5" the '=' is at 7, giving "--start"; without one, equals is npos and
        // substr takes the whole word.
        const std::string_view name = arg == "-h" ? "--help" : arg.substr(0, equals);
        const Flag* flag = findFlag(name);
        if (!flag) return "unknown option " + quoted(name);
        std::string_view value;
        if (flag->takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next word whatever it looks like, so "--chroma-phase -10" works, but
                // "--chroma --quiet" makes "--quiet" the path. The increment keeps the loop from
                // reading it again.
                value = args[++i];
            } else {
                return std::string(name) + ": needs a value";
            }
        } else if (equals != std::string_view::npos) {
            return std::string(name) + ": takes no value";
        }
        if (Problem problem = flag->apply(a, value)) return std::string(name) + ": " + *problem;
    }
    // Returns with input and output still empty and any positionals ignored, so callers must look
    // at help and optionsOf before using them.
    if (a.help || a.optionsOf) return a;
    if (Problem problem = crossCheck(a, positionals.size())) return *problem;
    // crossCheck has fixed the count at one with --info and two otherwise, so both indexes are in
    // range.
    a.input = positionals[0];
    if (!a.info) a.output = positionals[1];
    return a;
}

}  // namespace tsr::cli
