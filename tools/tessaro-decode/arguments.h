#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::cli {

// How a decoder option's value is passed: the named flags know their type; --set leaves it to
// the library, which accepts each name with exactly one type.
enum class ValueType { Real, Integer, Boolean, Text, Inferred };

struct DecoderOption {
    std::string flag;  // what the user wrote it with, for messages: "--chroma-gain", "--set"
    std::string name;  // the library's option name
    std::string value;
    ValueType type = ValueType::Inferred;
};

struct Snapshot {
    int64_t frame = 0;
    std::string path;
};

// Everything tessaro-decode was asked to do.
struct Arguments {
    std::string input;
    std::string output;  // "-" is standard output
    std::optional<std::string> chroma;
    std::optional<std::string> sidecar;
    std::vector<std::string> extraSources;
    std::vector<std::string> extraChromas;  // paired with extraSources, for Y/C captures
    tsr_video_params params{};
    bool paramsGiven = false;  // a params record changes how the library opens the capture

    int32_t decoder = TSR_DEC_AUTO;
    std::optional<std::string> model;  // ONNX model of a neural decoder
    int32_t onnxProvider = TSR_NN_AUTO;
    int32_t modelPrecision = TSR_NN_FP32;
    std::optional<int32_t> outputFormat;  // default: yuv444p16, or yuv440p16 for SECAM
    bool raw = false;  // no YUV4MPEG2 headers even where they are possible
    std::vector<DecoderOption> options;  // in command-line order; a later one wins
    tsr_dropout_settings dropout{};

    int64_t start = 0;
    std::optional<int64_t> length;
    std::vector<Snapshot> snapshots;

    bool allowDamaged = false;  // blank fallback frames are not an error
    bool info = false;
    bool progress = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    std::optional<int32_t> optionsOf;  // --options KIND: list that decoder's options and exit
};

// Parses the arguments after the program name ("--name value" or "--name=value"); on a mistake
// returns the message, which names the option and what it accepts.
std::variant<Arguments, std::string> parseArguments(std::span<const std::string_view> args);

}  // namespace tsr::cli
