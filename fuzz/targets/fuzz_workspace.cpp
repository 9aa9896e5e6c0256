/*
 * Builds the scratch files the fuzz targets feed to the library and drives an opened video through
 * a decoder. The folder and the captures are created lazily, on the first call that asks for them,
 * and their paths are then kept for the rest of the process. A target writes its input with
 * writeFile, opens a capture, then passes the handle to exercise, with decodeThisInput deciding
 * whether the costly frame decode runs.
 */
#include "fuzz_workspace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace tsr::fuzz {
namespace {

constexpr int32_t kWidth = 1135;
constexpr int32_t kHeight = 313;
constexpr int32_t kFields = 4;

// Fields of blanking level with a sync pulse on every line: enough for every reader and decoder
// to run its whole path; the fuzzed input is what varies.
std::string writeFields(const std::string& name) {
    // The size_t operand makes the product unsigned and wide: 1135 * 313 * 4 = 1421020 samples,
    // two bytes each in the file.
    std::vector<uint16_t> samples(size_t{kWidth} * kHeight * kFields, 16384);
    for (size_t line = 0; line < samples.size() / kWidth; ++line)
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(line * kWidth), 80, uint16_t{1024});
    const std::string path = (workspace() / name).string();
    writeFile(path, reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
    return path;
}

// Field count, width and height repeat kFields, kWidth and kHeight, and black16bIre the 16384
// fill, so change them together.
constexpr const char* kPalJson =
    R"({"videoParameters":{"system":"PAL","numberOfSequentialFields":4,"isSubcarrierLocked":true,)"
    R"("colourBurstStart":98,"colourBurstEnd":138,"activeVideoStart":185,"activeVideoEnd":1107,)"
    R"("white16bIre":54016,"black16bIre":16384,"fieldWidth":1135,"fieldHeight":313,"sampleRate":17734475},)"
    R"("fields":[{"seqNo":1,"isFirstField":true},{"seqNo":2,"isFirstField":false},)"
    R"({"seqNo":3,"isFirstField":true},{"seqNo":4,"isFirstField":false}]})";

}  // namespace

const std::filesystem::path& workspace() {
    // Never destroyed: the exit handler that removes the folder was registered first, so it runs
    // after the destructors of statics made later.
    static const std::filesystem::path* const path = [] {
        auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                              ("tessaro-fuzz-" + std::to_string(getpid())));
        std::filesystem::create_directories(*dir);
        // A fuzzer ends by exit(); the files of every run would otherwise pile up.
        std::atexit([] {
            // The error_code overload keeps a failed removal from throwing, which inside an exit
            // handler would terminate the process.
            std::error_code ec;
            std::filesystem::remove_all(workspace(), ec);
        });
        return dir;
    }();
    return *path;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    // Truncation matters because targets reuse file names: a shorter input must not keep the tail
    // of the previous one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

const std::string& palTbc() {
    static const std::string path = writeFields("pal.tbc");
    return path;
}

const std::string& palTbcWithSidecar() {
    static const std::string path = [] {
        // Needs its own capture name: a sidecar beside pal.tbc would be found by any open of that
        // file that passes no sidecar.
        std::string capture = writeFields("pal-json.tbc");
        const std::string_view json = kPalJson;
        writeFile(capture + ".json", reinterpret_cast<const uint8_t*>(json.data()), json.size());
        return capture;
    }();
    return path;
}

const std::string& palCvbs() {
    static const std::string path = writeFields("raw.cvbs");
    return path;
}

void exercise(tsr_video* video, bool decode, int32_t kind, const char* thresholdsFile) {
    tsr_video_info info{};
    int64_t inFile = 0, inSidecar = 0;
    if (tsr_video_get_info(video, &info) != TSR_OK || tsr_video_get_field_counts(video, &inFile, &inSidecar) != TSR_OK)
        return;
    tsr_decoder* decoder = nullptr;
    if (tsr_decoder_create(video, kind, &decoder) == TSR_OK) {
        tsr_decoder_set_option_i32(decoder, "thread_count", 1);
        // Has to come before the commit, after which options are refused.
        if (thresholdsFile) tsr_decoder_set_option_str(decoder, "transform_thresholds_file", thresholdsFile);
        if (tsr_decoder_commit(decoder) == TSR_OK && info.frame_count > 0) {
            tsr_frame* frame = nullptr;
            if (decode) tsr_decode_frame(decoder, 0, &frame);
            tsr_frame_free(frame);
            tsr_dropout_span* spans = nullptr;
            int64_t count = 0;
            // Queries the last frame, index 1 of 2, while the decode above takes frame 0; the
            // frame_count check keeps the index from being -1.
            tsr_decoder_get_dropout_spans(decoder, info.frame_count - 1, TSR_DROPOUT_DETECT_OVERCORRECT, &spans, &count);
            tsr_dropout_spans_free(spans);
        }
    }
    tsr_decoder_free(decoder);
}

namespace {
bool gDecodeEveryInput = false;
}

void decodeEveryInput() { gDecodeEveryInput = true; }

bool decodeThisInput(const uint8_t* data, size_t size) {
    if (gDecodeEveryInput) return true;
    // 32-bit FNV-1a, relying on unsigned wraparound. Empty input leaves the start value, whose
    // remainder by 16 is 5, so it is not decoded; the single byte 0x05 gives 0 and is.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash % kDecodeOneIn == 0;
}

}  // namespace tsr::fuzz
