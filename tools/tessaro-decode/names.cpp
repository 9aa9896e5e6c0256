/*
 * Maps between the words of the command line and integer codes. Fixed tables serve the names
 * spelled out here, while decoder kinds and pixel formats are read from the library on first use
 * and kept in function-local statics. Both are handed out as spans over storage that lasts as long
 * as the process, so callers may keep them. findCode, findName and listNames work on whichever
 * span they are given.
 */
#include "names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsr::cli {

namespace {

constexpr Name kOnnxProviders[] = {
    {"auto", TSR_NN_AUTO},        {"cpu", TSR_NN_CPU},           {"cuda", TSR_NN_CUDA},
    {"tensorrt", TSR_NN_TENSORRT}, {"migraphx", TSR_NN_MIGRAPHX}, {"coreml", TSR_NN_COREML_EP},
    {"directml", TSR_NN_DIRECTML},
};

constexpr Name kModelPrecisions[] = {
    {"fp32", TSR_NN_FP32},
    {"fp16", TSR_NN_FP16},
};

constexpr Name kStandards[] = {
    {"pal", TSR_STD_PAL},
    {"ntsc", TSR_STD_NTSC},
    {"pal-m", TSR_STD_PAL_M},
    {"secam", TSR_STD_SECAM},
};

constexpr Name kEncodings[] = {
    {"CVBS_U10_4FSC", 1}, {"CVBS_U16_4FSC", 2}, {"CVBS_TPG21_4FSC", 3},
    {"CVBS_S16_4FSC", 4}, {"RAW_S16_28M", 5},   {"RAW_S16_40M", 6},
};

constexpr Name kSignalStates[] = {
    {"STANDARD_TBC_LOCKED", 1},    {"STANDARD_TBC_UNLOCKED", 2},    {"STANDARD_RAW", 3},
    {"NONSTANDARD_TBC_LOCKED", 4}, {"NONSTANDARD_TBC_UNLOCKED", 5}, {"NONSTANDARD_RAW", 6},
};

constexpr Name kFrameLayouts[] = {{"auto", 0}, {"field", 1}, {"frame", 2}};

// The library's own names, listed once per process.
template <typename Count, typename At, typename NameOf>
std::vector<Name> libraryNames(Count count, At at, NameOf nameOf) {
    // Name holds a bare pointer, so the text is not copied: the strings that nameOf returns have
    // to outlive the static vectors built from them.
    std::vector<Name> names;
    for (int32_t i = 0; i < count(); ++i) names.push_back({nameOf(at(i)), at(i)});
    return names;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF. "PAL_M" folds to "pal-m" character by character.
char fold(char c) { return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Lengths have to agree as well, so "pal" does not match "pal-m" and abbreviations are not
// accepted.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::span<const Name> decoderNames() {
    static const std::vector<Name> names =
        libraryNames(tsr_decoder_kind_count, tsr_decoder_kind_at, tsr_decoder_kind_name);
    return names;
}

// What --help and the error for an unknown name list: what this build runs besides "auto", without
// or with a model.
std::span<const Name> runnableDecoderNames(bool withModel) {
    // Comparing the library's answer with 0 first turns any non-zero value into true, so that it
    // can be compared with the bool.
    static const auto filtered = [](bool model) {
        std::vector<Name> names;
        for (const Name& name : decoderNames())
            if (name.code != TSR_DEC_AUTO && tsr_decoder_kind_is_available(name.code) &&
                (tsr_decoder_kind_needs_model(name.code) != 0) == model)
                names.push_back(name);
        return names;
    };
    // Both lists are built on the first call, whichever one it asks for, and the returned span
    // points into one of them.
    static const std::vector<Name> plain = filtered(false);
    static const std::vector<Name> neural = filtered(true);
    return withModel ? neural : plain;
}

std::span<const Name> standardNames() { return kStandards; }
std::span<const Name> onnxProviderNames() { return kOnnxProviders; }
std::span<const Name> modelPrecisionNames() { return kModelPrecisions; }

bool isNeuralDecoder(int32_t kind) { return tsr_decoder_kind_needs_model(kind) != 0; }
std::span<const Name> encodingNames() { return kEncodings; }
std::span<const Name> signalStateNames() { return kSignalStates; }
std::span<const Name> frameLayoutNames() { return kFrameLayouts; }
std::span<const Name> outputFormatNames() {
    static const std::vector<Name> names =
        libraryNames(tsr_pixel_format_count, tsr_pixel_format_at, tsr_pixel_format_name);
    return names;
}

// A linear scan in which the first match wins, so the order of a table matters if two entries fold
// to the same text.
std::optional<int32_t> findCode(std::span<const Name> names, std::string_view text) {
    for (const Name& name : names)
        if (sameName(name.text, text)) return name.code;
    return std::nullopt;
}

const char* findName(std::span<const Name> names, int32_t code) {
    for (const Name& name : names)
        if (name.code == code) return name.text;
    return nullptr;
}

std::string listNames(std::span<const Name> names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 adds ", " and i = 2, the last, adds " or ". A single name stands
        // alone, and an empty span gives an empty string.
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += names[i].text;
    }
    return list;
}

}  // namespace tsr::cli
