/*
 * Reads the user's chroma filter choice and applies it through the host's resize plugin.
 * readOptions validates and stores the choice, and toFormat later turns it into the arguments of
 * one resize call, handing back either a new node or the host's message.
 */
#include "resizeuv.h"

#include <array>
#include <string_view>

#include "option_table.h"
#include "vsmap.h"

namespace resizeuv {
namespace {

constexpr std::array<optiontable::Alias<int>, 7> kFilters{{{"point", 0},
                                                           {"bilinear", 1},
                                                           {"bicubic", 2},
                                                           {"spline16", 3},
                                                           {"spline36", 4},
                                                           {"spline64", 5},
                                                           {"lanczos", 6}}};

}  // namespace

bool readOptions(const VSMap* in, Options& options, std::string& error, const VSAPI* api) {
    // The lookup is made for its exception: an unknown name throws the message listing the valid
    // ones. The filter is stored only after that check, and an absent argument keeps the default
    // already in options.
    if (std::optional<std::string> name = optiontable::getOptStringLower(in, "resample_filter_uv", api)) {
        try {
            optiontable::lookup(std::span<const optiontable::Alias<int>>(kFilters), "resample_filter_uv", *name);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        options.filter = *name;
    }
    options.paramA = vsmap::real(in, "filter_param_a_uv", api);
    options.paramB = vsmap::real(in, "filter_param_b_uv", api);
    return true;
}

VSPlugin* findPlugin(VSCore* core, const VSAPI* api) { return api->getPluginByID("com.vapoursynth.resize", core); }

// Takes over the caller's node reference on success and failure alike, so the caller must not free
// it afterwards.
VSNode* toFormat(VSPlugin* resize, VSNode* node, uint32_t formatId, const Options& options,
                 std::optional<int> matrixIn, std::optional<int> matrix, std::string& error, const VSAPI* api) {
    VSMap* args = api->createMap();
    api->mapConsumeNode(args, "clip", node, maReplace);
    api->mapSetInt(args, "format", formatId, maReplace);
    // A length of -1 makes the host measure the zero-terminated string itself.
    api->mapSetData(args, "resample_filter_uv", options.filter.c_str(), -1, dtUtf8, maReplace);
    if (options.paramA) api->mapSetFloat(args, "filter_param_a_uv", *options.paramA, maReplace);
    if (options.paramB) api->mapSetFloat(args, "filter_param_b_uv", *options.paramB, maReplace);
    if (matrixIn) api->mapSetInt(args, "matrix_in", *matrixIn, maReplace);
    if (matrix) api->mapSetInt(args, "matrix", *matrix, maReplace);
    // No width or height is passed, so luma is not rescaled and Point leaves its samples in place,
    // while the chroma planes use resample_filter_uv.
    VSMap* result = api->invoke(resize, "Point", args);
    api->freeMap(args);
    VSNode* converted = nullptr;
    // The message belongs to the result map, so it is copied into error before that map is freed.
    if (const char* message = api->mapGetError(result))
        error = message;
    else
        converted = api->mapGetNode(result, "clip", 0, nullptr);
    api->freeMap(result);
    return converted;
}

}  // namespace resizeuv
