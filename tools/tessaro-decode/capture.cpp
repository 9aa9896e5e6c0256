/*
 * Opens the capture the arguments describe and answers questions about its frames. openCapture
 * picks the composite or the Y/C library calls by whether a chroma file was given, then adds the
 * extra sources to the same handle. Failed library calls leave as exceptions, with a longer
 * explanation when no sidecar was found and nothing was declared.
 */
#include "capture.h"

#include <filesystem>

#include "console.h"

namespace tsr::cli {

namespace {

// The capture tools write a Y/C capture as NAME.tbc and NAME_chroma.tbc: the first alone is luma only.
void warnIfLumaOfYc(const Arguments& args) {
    if (args.chroma || args.quiet || !args.input.ends_with(".tbc")) return;
    // The suffix test guarantees the four characters removed here: "tape.tbc" becomes
    // "tape_chroma.tbc".
    const std::string chroma = args.input.substr(0, args.input.size() - 4) + "_chroma.tbc";
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as absent instead of
    // throwing, so this hint cannot stop a decode.
    if (!std::filesystem::exists(chroma, error)) return;
    console::message("warning: " + args.input + " is the luma of a Y/C capture (" + chroma +
                     " is beside it), so the output will be grey; add --chroma " + chroma + " for colour");
}

// The library's reason says no sidecar was found; the user also needs to know where it looked.
[[noreturn]] void failWithoutSidecar(const Arguments& args) {
    const std::string meta = std::filesystem::path(args.input).replace_extension(".meta").string();
    throw Failure("opening " + args.input + ": " + tsr_last_error() + ". No sidecar was found beside it (looked for " +
                  args.input + ".db, " + args.input + ".json and " + meta +
                  "): give its sidecar with --sidecar PATH, or for a raw capture declare it with --standard, "
                  "--encoding and --signal-state");
}

}  // namespace

Video openCapture(const Arguments& args) {
    const tsr_video_params* params = args.paramsGiven ? &args.params : nullptr;
    const char* sidecar = args.sidecar ? args.sidecar->c_str() : nullptr;
    tsr_video* opened = nullptr;
    const tsr_status status =
        args.chroma ? tsr_video_open_yc(args.input.c_str(), args.chroma->c_str(), sidecar, params, &opened)
                    : tsr_video_open_composite(args.input.c_str(), sidecar, params, &opened);
    // Must precede the general check, which would catch this status too and give only the
    // library's reason.
    if (status == TSR_E_METADATA_MISSING && !args.sidecar && !args.paramsGiven) failWithoutSidecar(args);
    if (status != TSR_OK) failWithLibraryError("opening " + args.input);
    Video video(opened);
    warnIfLumaOfYc(args);
    for (size_t i = 0; i < args.extraSources.size(); ++i) {
        const std::string& extra = args.extraSources[i];
        // The main capture's sidecar and declarations are not passed on to the extra sources.
        const tsr_status added =
            args.chroma ? tsr_video_add_extra_source_yc(video.get(), extra.c_str(), args.extraChromas[i].c_str(), nullptr)
                        : tsr_video_add_extra_source_composite(video.get(), extra.c_str(), nullptr);
        if (added != TSR_OK) failWithLibraryError("adding the extra source " + extra);
    }
    return video;
}

tsr_video_info captureInfo(const tsr_video* video) {
    tsr_video_info info{};
    if (tsr_video_get_info(video, &info) != TSR_OK) failWithLibraryError("reading the capture's geometry");
    return info;
}

// Frames count from 0: with 8 frames, 7 passes and 8 is refused. Negative numbers are not tested
// here; the parser keeps them out of --start and --snapshot.
void requireFrame(const char* flag, int64_t frame, const tsr_video_info& info) {
    if (info.frame_count <= 0) throw Failure(std::string(flag) + ": the capture has no frames");
    if (frame >= info.frame_count)
        throw Failure(std::string(flag) + ": frame " + std::to_string(frame) + " is past the last frame (" +
                      std::to_string(info.frame_count - 1) + ")");
}

}  // namespace tsr::cli
