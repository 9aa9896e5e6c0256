/*
 * Prints a labelled report about a capture and the dropouts in a selected range of its frames. A
 * decoder of kind TSR_DEC_NONE is set up first, to supply the output geometry and the dropout
 * spans without the options of a real decoder getting in the way. The range is then clamped to the
 * capture and its dropouts are counted before the first line is printed. Errors from the library
 * and an interrupt during the count leave as Failure.
 */
#include "info.h"

#include <algorithm>

#include "damage.h"
#include "decoder_setup.h"
#include "interrupt.h"
#include "names.h"
#include "picture_geometry.h"
#include "progress.h"

namespace tsr::cli {

namespace {

struct DropoutTotals {
    int64_t runs = 0;
    int64_t samples = 0;
    int64_t frames = 0;  // frames with at least one run
};

// Asks the decoder for the spans of one frame at a time and adds them up, so the work grows with
// the length of the range. An empty range gives zero totals.
DropoutTotals countDropouts(tsr_decoder* decoder, int64_t first, int64_t count, Progress& progress) {
    DropoutTotals totals;
    for (int64_t frame = first; frame < first + count; ++frame) {
        // Checked between frames, so an interrupt takes effect once the current frame is done and
        // no partial totals are returned.
        if (interrupted()) throw Failure("interrupted");
        tsr_dropout_span* spans = nullptr;
        int64_t n = 0;
        if (tsr_decoder_get_dropout_spans(decoder, frame, TSR_DROPOUT_DETECT_EXACT, &spans, &n) != TSR_OK)
            failWithLibraryError("counting the dropouts of frame " + std::to_string(frame));
        // Frees this frame's spans at the end of the iteration.
        const Spans owned(spans);
        // end_sample is one past the run: a run from 100 to 105 adds 5 samples.
        for (int64_t i = 0; i < n; ++i) totals.samples += spans[i].end_sample - spans[i].first_sample;
        totals.runs += n;
        totals.frames += n > 0 ? 1 : 0;
        // Progress takes the number of frames done, not the frame's index.
        progress.update(frame - first + 1);
    }
    progress.finish(count);
    return totals;
}

// The phase IDs of the first fields from `firstField` on: enough to see the subcarrier sequence.
void printFieldPhaseIds(std::FILE* out, tsr_video* video, int64_t firstField, int64_t fieldCount) {
    constexpr int64_t shown = 16;
    // The last field is inclusive: 40 fields from field 1 on show 1 to 16. With no fields it falls
    // just before firstField, so the loop is skipped and "none" is printed.
    const int64_t last = firstField + std::min(fieldCount, shown) - 1;
    for (int64_t field = firstField; field <= last; ++field) {
        int32_t id = -1;
        if (tsr_video_get_field_phase_id(video, static_cast<int32_t>(field), &id) != TSR_OK)
            failWithLibraryError("reading the phase ID of field " + std::to_string(field));
        std::fprintf(out, field == firstField ? "%d" : " %d", id);
    }
    if (last >= firstField) std::fprintf(out, " (fields %lld to %lld", static_cast<long long>(firstField), static_cast<long long>(last));
    std::fprintf(out, last >= firstField ? (fieldCount > shown ? ", more follow)\n" : ")\n") : "none\n");
}

// findName can give null for a value without a name, which must not reach a %s.
const char* orUnknown(const char* name) { return name ? name : "unknown"; }
const char* yesNo(int32_t flag) { return flag ? "yes" : "no"; }

// Pads the name and its colon to 19 columns so the values line up. The longest label,
// "subcarrier-locked", still leaves one space; a longer one would push its value out of line.
void label(std::FILE* out, const char* name) { std::fprintf(out, "%-19s", (std::string(name) + ":").c_str()); }

// The first frames tell the burst's phase well enough and keep --info quick on long captures.
void printBurstPhase(std::FILE* out, tsr_video* video, int64_t first, int64_t count) {
    constexpr int64_t kFramesMeasured = 4;
    // Returns before the label is printed, so an empty range leaves the line out altogether.
    if (count <= 0) return;
    tsr_burst_phase phase{};
    if (tsr_video_measure_burst_phase(video, first, std::min(count, kFramesMeasured), &phase) != TSR_OK)
        failWithLibraryError("measuring the burst phase");
    label(out, "burst phase");
    // No measured lines means the mean and spread describe nothing, so they are not printed.
    if (phase.lines == 0) {
        std::fprintf(out, "no clear burst in frames %lld to %lld\n", static_cast<long long>(first),
                     static_cast<long long>(first + std::min(count, kFramesMeasured) - 1));
        return;
    }
    std::fprintf(out, "%+.1f degrees from the sample grid, spread %.1f, over %lld lines; phase compensation %s\n",
                 phase.mean_deg, phase.spread_deg, static_cast<long long>(phase.lines),
                 phase.compensation_advised ? "needed (on by default)" : "not needed");
}

}  // namespace

void printInfo(std::FILE* out, tsr_video* video, const Arguments& args, const tsr_video_info& info,
               bool showProgress) {
    const int32_t format = outputFormatFor(args, info);
    // The final true skips options this kind does not have, so a command line written for another
    // decoder still works with --info. No thread count is passed on.
    const Decoder decoder = createDecoder(video, args, {TSR_DEC_NONE, format, std::nullopt, true});
    const tsr_decoder_output_info output = outputInfo(decoder.get());
    const PictureGeometry picture = pictureGeometry(decoder.get());

    // A start past the end gives an empty range, not an error. For 100 frames, start 90 and length
    // 50 select 90 to 99, a count of 10.
    const int64_t first = std::min(args.start, info.frame_count);
    const int64_t count = std::min(args.length.value_or(info.frame_count), info.frame_count - first);
    Progress progress(count, showProgress ? Progress::Mode::InPlace : Progress::Mode::Off);
    // Counted before any output, so a failure or an interrupt here leaves no half-written report,
    // and the progress display does not mix with it.
    const DropoutTotals dropouts = countDropouts(decoder.get(), first, count, progress);

    const bool lines625 = info.standard == TSR_STD_PAL || info.standard == TSR_STD_SECAM;
    label(out, "capture");
    std::fprintf(out, "%s%s%s\n", args.input.c_str(), args.chroma ? " + chroma " : "",
                 args.chroma ? args.chroma->c_str() : "");
    label(out, "system");
    std::fprintf(out, "%s, %d lines, %d/%d frames/s\n", orUnknown(findName(standardNames(), info.standard)),
                 lines625 ? 625 : 525, picture.frameRate.num, picture.frameRate.den);
    label(out, "sampling");
    std::fprintf(out, "%.8g Hz (subcarrier %.9g Hz), %s, %s, %s\n", info.sample_rate, info.fsc,
                 orUnknown(findName(encodingNames(), info.encoding)),
                 orUnknown(findName(signalStateNames(), info.signal_state)),
                 info.frame_layout == 2 ? "frame native" : "field raster");
    label(out, "field");
    std::fprintf(out, "%d x %d samples, %d samples per frame\n", info.field_width, info.field_height,
                 info.samples_per_frame);
    label(out, "active picture");
    std::fprintf(out, "samples %d to %d, frame lines %d to %d\n", info.active_video_start, info.active_video_last,
                 info.first_active_frame_line, info.last_active_frame_line);
    label(out, "levels (16-bit)");
    std::fprintf(out, "black %d, white %d, blanking %d\n", info.black_16b, info.white_16b, info.blanking_16b);
    // This is the whole capture's frame count, whatever range is selected; the phase IDs, burst
    // phase and dropouts follow the selection.
    label(out, "frames");
    std::fprintf(out, "%lld\n", static_cast<long long>(info.frame_count));
    label(out, "fields");
    std::fprintf(out, "%s\n", fieldCountsText(fieldCounts(video)).c_str());
    label(out, "field phase IDs");
    // Frames are numbered from 0 but fields from 1, two to a frame: frame 3 holds fields 7 and 8.
    printFieldPhaseIds(out, video, 2 * first + 1, 2 * count);
    label(out, "field order");
    std::fprintf(out, "%s\n", info.is_first_field_first ? "first field first" : "second field first");
    label(out, "widescreen");
    std::fprintf(out, "%s\n", yesNo(info.is_widescreen));
    label(out, "subcarrier-locked");
    std::fprintf(out, "%s\n", yesNo(info.is_subcarrier_locked));
    label(out, "output");
    std::fprintf(out, "%d x %d %s, %s field first, pixel aspect %d:%d\n", output.width, output.height,
                 orUnknown(findName(outputFormatNames(), format)), picture.topFieldFirst ? "top" : "bottom",
                 picture.pixelAspect.num, picture.pixelAspect.den);
    if (info.standard == TSR_STD_NTSC) printBurstPhase(out, video, first, count);
    label(out, "dropouts");
    std::fprintf(out, "%lld runs, %lld samples in the active picture, in %lld of %lld frames",
                 static_cast<long long>(dropouts.runs), static_cast<long long>(dropouts.samples),
                 static_cast<long long>(dropouts.frames), static_cast<long long>(count));
    // An empty range has no last frame to name; first + count - 1 would fall before first.
    if (count > 0)
        std::fprintf(out, " (%lld to %lld)", static_cast<long long>(first), static_cast<long long>(first + count - 1));
    std::fputc('\n', out);
}

}  // namespace tsr::cli
