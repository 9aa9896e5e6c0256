/*
 * Produces the complete help text as one string. Most of it is literal text, but the standards and
 * the two decoder lists are spliced in from the name tables, so they follow what the library in
 * use can run. wrapped breaks the decoder lists, whose length varies, into lines that keep to the
 * description column. Nothing is printed here; the caller gets the string and writes it out.
 */
#include "usage.h"

#include "names.h"

namespace tsr::cli {

namespace {

// Continues a help line's text on lines indented to the description column.
std::string wrapped(const std::string& text) {
    // Has to equal the column at which descriptions start in the literal text of usage, or
    // continuation lines no longer line up. "  --help" takes 8 characters and is followed by 20
    // spaces, which makes 28.
    constexpr size_t kIndent = 28;
    constexpr size_t kWidth = 94;
    std::string out;
    // The caller's literal has already filled part of the line, which this function cannot see, so
    // the count starts at 46 instead of 0. One value serves both callers although their lead-in
    // texts differ in length, so it is an estimate. Changing the words before either splice may
    // call for another value.
    size_t column = kIndent + 18;  // the first line already holds "or one of " or "with --model: "
    size_t start = 0;
    // Each pass handles one word and moves start past the space behind it. After the last word
    // start is text.size() + 1, which ends the loop. Empty text skips the loop and gives an empty
    // string.
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        // Needed for the last word, which has no space after it. Left at npos, end + 1 would wrap
        // to 0 and the loop would begin again at the first word.
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A word of 8 letters at column 90 would reach 98, beyond 94, so it moves to a new line.
        // The line break takes the place of the space. Words are not split, so one longer than the
        // 66 columns between indent and width would still go out whole. Commas stay with the name
        // before them, because listNames puts no space in front of them.
        if (column + word.size() > kWidth) {
            out += "\n" + std::string(kIndent, ' ');
            column = kIndent;
        } else if (start > 0) {
            // Skipped for the first word, since the caller's text already ends with a space.
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

}  // namespace

// The raw literals are closed and reopened around each spliced list, and their line breaks and
// indentation go out exactly as typed, so reformatting them changes the help. A closing
// parenthesis directly followed by a double quote would end a literal early. The names of
// encodings, signal states, providers and output formats are typed in by hand, so a change to
// those tables needs the same change here. If no decoder in this build needs a model, the second
// list is empty and its "with --model:" line ends there.
std::string usage() {
    return R"(Usage: tessaro-decode [options] INPUT OUTPUT
       tessaro-decode --info [options] INPUT
Decodes a 4fsc analog video capture into colour video.

INPUT is a .tbc file (its sidecar INPUT.db or INPUT.json is found beside it), or a raw
composite capture described by its .meta sidecar or by --standard, --encoding and
--signal-state. OUTPUT is a file, or - for standard output:

  tessaro-decode cap.tbc - | ffmpeg -i - -c:v ffv1 cap.mkv

Input:
  --chroma FILE             INPUT is the luma file of a Y/C capture; FILE is its chroma
  --sidecar PATH            the metadata sidecar, when it is not found beside INPUT
                            (a name ending in .meta reads a raw capture's sidecar)
  --extra-source FILE       another capture of the same material, used by dropout
                            correction; repeatable
  --extra-chroma FILE       the chroma file of each --extra-source of a Y/C capture, in order
  --standard NAME           declares the standard: )" +
           listNames(standardNames()) + R"(
                            (a PAL .tbc may be re-declared as secam)
  --encoding NAME           raw capture sample encoding: CVBS_U10_4FSC, CVBS_U16_4FSC,
                            CVBS_TPG21_4FSC, CVBS_S16_4FSC, RAW_S16_28M or RAW_S16_40M
  --signal-state NAME       raw capture signal state: STANDARD_TBC_LOCKED,
                            STANDARD_TBC_UNLOCKED, NONSTANDARD_TBC_LOCKED or
                            NONSTANDARD_TBC_UNLOCKED (the RAW states cannot be decoded)
  --frame-layout NAME       raw capture layout: auto (default), field or frame
  --subcarrier-locked       the raw capture's samples are locked to the subcarrier
  --second-field-first      the raw capture starts with a second field

Decoding:
  --decoder NAME            auto (default: pal2d for PAL and PAL-M, ntsc2d for NTSC, secam
                            for SECAM) or one of )" + wrapped(listNames(runnableDecoderNames(false))) + R"(
                            with --model: )" + wrapped(listNames(runnableDecoderNames(true))) + R"(
  --options NAME            list the options of decoder NAME, with their types, defaults and
                            ranges, then exit
  --model PATH              the ONNX model a neural decoder runs, or a shipped one by name:
                            builtin:luma_sep (mervik2_luma_sep), builtin:color_cnn
                            (mervik2_color_cnn) or builtin:nntransform3d
  --onnx-provider NAME      where the model runs: auto (default: the best this host has), cpu,
                            cuda, tensorrt, migraphx, coreml or directml
  --model-precision NAME    fp32 (default) or fp16 (TensorRT)
  --start N                 first frame to decode, counted from 0 (0)
  --length N                decode at most N frames (to the end)
  --threads N               decoding threads (one per processor)
  --chroma-gain X           chroma gain, 0 or more (1.0)
  --chroma-phase DEG        chroma phase adjustment in degrees (0)
  --luma-nr IRE             luma noise reduction level (0)
  --chroma-nr IRE           chroma noise reduction level, NTSC decoders (0)
  --padding N               pad the picture to a multiple of N samples and lines, 1 to 1024 (1)
  --phase-compensation on|off
                            NTSC and mervik decoders: measure each line's burst phase and
                            turn its chroma to match, for captures whose samples are not
                            locked to the burst (on, as in the VapourSynth plugin)
  --reverse-fields          pair fields the other way round: second field first
  --dropout-correct         correct dropouts from other lines, fields and extra sources
  --dropout-overcorrect     correct, widening every dropout by 24 samples on each side
  --dropout-intra           correct from the same field only
  --set NAME=VALUE          any other decoder option, as the library names it, for example
                            --set transform_threshold=0.5, --set output_clamp=legal_rgb_sdr,
                            --set first_active_frame_line=40; the value's type is the one the
                            library expects (true/false, whole number, number or text)

Output:
  --output-format NAME      yuv444p16 (default; yuv440p16 for SECAM), yuv444ps, rgb48, rgbs,
                            gray16, grays, yuv440p16 or yuv440ps
  --raw                     no YUV4MPEG2 headers for yuv444p16, yuv440p16 and gray16
  --snapshot N:FILE.png     also write frame N (counted from 0) as an 8-bit RGB PNG
                            (luma only for SECAM); repeatable
  --allow-damaged           accept a capture whose file lacks fields its sidecar describes:
                            those frames are written black (without it that is an error)

yuv444p16 and gray16 are written as YUV4MPEG2 (C444p16 and Cmono16, limited range, with
the frame rate, field order and pixel aspect of the capture), which ffmpeg reads as it
is. So is yuv440p16, as C444p16: YUV4MPEG2 has no line-sequential chroma, so each row's
missing colour difference is the mean of the rows of its field above and below that carry
it (or of the neighbouring rows of the other field). With --raw, and for the other formats,
the output is raw: per frame each plane in turn, little-endian, rows packed:
  yuv444ps, rgbs, grays     32-bit float planes Y, Cb, Cr (Cb and Cr centred on 0) or
                            R, G, B or Y, 0 black to 1 white
  rgb48                     interleaved 16-bit R, G, B, full range (ffmpeg: rgb48le)
  yuv440ps, yuv440p16 --raw the Y plane, then the Cb rows, then the Cr rows of SECAM's
                            line-sequential chroma (about half the height each)
--info shows the output size.

Information:
  --info                    print the capture's geometry, system, frame count, output size,
                            for NTSC the burst phase against the sample grid, and the
                            dropouts in the active picture of the frames --start and
                            --length select, then exit
  --progress                show the progress line even when standard error is not a
                            terminal (it is shown on a terminal anyway)
  --quiet                   no progress line and no library warnings
  --verbose                 the library's information messages too
  --help                    this text

Options take their value as --name VALUE or --name=VALUE; -- ends the options.
Ctrl-C stops after the frames being decoded, which are written whole (a second Ctrl-C
stops at once); a failed write of a file is cut back to the last whole frame, so OUTPUT
always holds whole frames.
Exit status: 0 done, 1 error (the message says what was being done) or black frames written
for missing fields without --allow-damaged, 130 interrupted (also while opening).
)";
}

}  // namespace tsr::cli
