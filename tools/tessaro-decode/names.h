#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The words the command line accepts, each with the code the flat interface takes for it.
namespace tsr::cli {

struct Name {
    const char* text;
    int32_t code;
};

// Decoder kinds, as the host filter names them ("auto", "mono", "pal2d", ...), built or not.
std::span<const Name> decoderNames();
// The kinds besides "auto" this build can run that need no model, or those that need one.
std::span<const Name> runnableDecoderNames(bool withModel);
// Standards of tsr_video_params.standard: "pal", "ntsc", "pal-m", "secam".
std::span<const Name> standardNames();
// The library's sample encodings and signal states; codes are tsr_video_params values (enumerator + 1).
std::span<const Name> encodingNames();
std::span<const Name> signalStateNames();
// tsr_video_params.frame_layout: "auto", "field", "frame".
std::span<const Name> frameLayoutNames();
// The library's "output_format" names; codes are tsr_pixel_format values.
std::span<const Name> outputFormatNames();

// Where a model runs (tsr_nn_backend) and in what precision (tsr_nn_compute_precision).
std::span<const Name> onnxProviderNames();
std::span<const Name> modelPrecisionNames();
// Kinds that run a model.
bool isNeuralDecoder(int32_t kind);

// Case-insensitive; '-' and '_' are the same letter.
std::optional<int32_t> findCode(std::span<const Name> names, std::string_view text);
// The text of a code, or nullptr.
const char* findName(std::span<const Name> names, int32_t code);
// "a, b or c", for messages that list the accepted values.
std::string listNames(std::span<const Name> names);

}  // namespace tsr::cli
