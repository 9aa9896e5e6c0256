/*
 * Turns the command line into an exit status. main parses the arguments, answers the option list
 * and the help without opening a capture, prepares interrupts and logging, then calls decode,
 * turning exceptions from it into a message and a status. decode opens the capture and either
 * prints its facts or creates a decoder, writes the snapshots, opens the sink and runs the frames
 * into it. One atomic flag made in main is shared by the interrupt setup, the library's open and
 * the decode run, so it is registered before the capture is opened.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "capture.h"
#include "console.h"
#include "damage.h"
#include "decode_run.h"
#include "decoder_setup.h"
#include "frame_sink.h"
#include "info.h"
#include "interrupt.h"
#include "option_list.h"
#include "picture_geometry.h"
#include "progress.h"
#include "snapshot.h"
#include "usage.h"

namespace tsr::cli {
namespace {

constexpr int kExitError = 1;
constexpr int kExitInterrupted = 130;

// Quiet wins over everything, and a terminal wins over --progress. With standard error redirected
// to a file, --progress gives Lines and its absence gives Off.
Progress::Mode progressMode(const Arguments& args) {
    if (args.quiet) return Progress::Mode::Off;
    if (isatty(STDERR_FILENO)) return Progress::Mode::InPlace;
    return args.progress ? Progress::Mode::Lines : Progress::Mode::Off;
}

int decode(const Arguments& args, std::atomic<uint8_t>& cancel) {
    const Video video = openCapture(args);
    const tsr_video_info info = captureInfo(video.get());
    if (args.info) {
        printInfo(stdout, video.get(), args, info, progressMode(args) == Progress::Mode::InPlace);
        return 0;
    }
    requireFrame("--start", args.start, info);
    // The smaller of the request and what remains after the start. With 100 frames, a start of 90
    // and a length of 20 this is min(20, 10) = 10; without a length it is min(100, 10) = 10.
    const int64_t count = std::min(args.length.value_or(info.frame_count), info.frame_count - args.start);

    const int32_t format = outputFormatFor(args, info);
    const Decoder decoder = createDecoder(video.get(), args, {args.decoder, format, std::nullopt, false});
    // Done before the sink is opened, so a snapshot that throws ends the run before the output is
    // touched.
    for (const Snapshot& snapshot : args.snapshots) writeSnapshot(video.get(), args, info, snapshot);

    const PictureGeometry picture = pictureGeometry(decoder.get());
    // Not const, because the iovec below needs a pointer to mutable bytes. An empty header also
    // switches off the per-frame "FRAME" line.
    std::string streamHeader = args.raw ? std::string() : y4mStreamHeader(picture, format);
    const std::string frameHeader = streamHeader.empty() ? "" : "FRAME\n";

    std::string error;
    const std::unique_ptr<FrameSink> sink = FrameSink::open(args.output, error);
    if (!sink) throw Failure(error);
    const iovec header{streamHeader.data(), streamHeader.size()};
    if (!streamHeader.empty() && !sink->write({&header, 1})) throw Failure(sink->error());

    Progress progress(count, progressMode(args));
    Expand440 expand440;
    // The stream header announces 4:4:4 for this format, so the frames have to be expanded to
    // match it. Raw output has no header and keeps its 4:4:0 rows.
    const bool expand = format == TSR_PIXEL_YUV440P16 && !streamHeader.empty();
    const RunResult result = runDecode(decoder.get(), *sink, frameHeader, args.start, count, progress, cancel,
                                       expand ? &expand440 : nullptr);
    const std::string written = "wrote " + std::to_string(result.written) +
                                (result.written == 1 ? " whole frame to " : " whole frames to ") +
                                (args.output == "-" ? "standard output" : args.output);
    // Tested before the error, so a run that was both interrupted and failed exits with 130.
    if (interrupted()) {
        console::message("interrupted; " + written);
        return kExitInterrupted;
    }
    if (result.error) {
        console::message(*result.error);
        console::message(written);
        return kExitError;
    }
    // Reached only by a run that finished without an error. Black frames still make the exit
    // status 1 unless --allow-damaged turns the message into a warning.
    if (const int64_t blank = fallbackFrames(decoder.get()); blank > 0) {
        const std::string what = std::to_string(blank) + (blank == 1 ? " frame was" : " frames were") +
                                 " written black: the capture's fields are " + fieldCountsText(fieldCounts(video.get()));
        if (args.allowDamaged) {
            console::message("warning: " + what);
            return 0;
        }
        console::message(what + "; pass --allow-damaged to accept such output");
        return kExitError;
    }
    return 0;
}

}  // namespace
}  // namespace tsr::cli

int main(int argc, char** argv) {
    using namespace tsr::cli;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parseArguments(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        console::message(*problem);
        console::message("see tessaro-decode --help");
        return kExitError;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    if (arguments.optionsOf) {
        std::fputs(optionList(*arguments.optionsOf).c_str(), stdout);
        return 0;
    }
    if (arguments.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    ignoreWriteSignals();
    // Static storage keeps the address valid until the process ends, for the interrupt setup and
    // the library alike.
    static std::atomic<uint8_t> cancel{0};
    cancelOnInterrupt(cancel);
    // The first interrupt also stops an open that is still reading a large or hostile sidecar.
    tsr_set_open_cancel_flag(reinterpret_cast<const uint8_t*>(&cancel));
    console::routeLibraryLog(arguments.quiet, arguments.verbose);
    try {
        return decode(arguments, cancel);
    } catch (const std::exception& e) {
        console::message(e.what());
        // An interrupt can surface as an exception, for example from an open that was stopped, and
        // then still has to exit with 130.
        return interrupted() ? kExitInterrupted : kExitError;
    }
}
