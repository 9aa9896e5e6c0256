#include "fuzz_workspace.h"

#include <unistd.h>

#include <fstream>

#include "synth/synth.h"

namespace tsr::fuzz {
namespace {

std::string writeCapture(const std::string& base, synth::SidecarFormat sidecar,
                         std::optional<format::SampleEncoding> encoding = std::nullopt) {
    synth::Options options;
    options.frames = 2;
    options.keepTruth = false;
    options.cvbsEncoding = encoding;
    synth::writeCapture(synth::generate(options), (workspace() / base).string(), sidecar, "");
    return (workspace() / base).string() + (encoding ? ".cvbs" : ".tbc");
}

void removeSidecars(const std::string& capture) {
    std::error_code ec;
    for (const char* suffix : {".json", ".db"}) std::filesystem::remove(capture + suffix, ec);
    std::filesystem::remove(std::filesystem::path(capture).replace_extension(".meta"), ec);
}

}  // namespace

const std::filesystem::path& workspace() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("tessaro-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return path;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

const std::string& palTbc() {
    static const std::string path = [] {
        std::string capture = writeCapture("pal", synth::SidecarFormat::Json);
        removeSidecars(capture);
        return capture;
    }();
    return path;
}

const std::string& palTbcWithSidecar() {
    static const std::string path = writeCapture("pal-json", synth::SidecarFormat::Json);
    return path;
}

const std::string& palCvbs() {
    static const std::string path = [] {
        std::string capture = writeCapture("raw", synth::SidecarFormat::Json, format::SampleEncoding::CVBS_U16_4FSC);
        removeSidecars(capture);
        return capture;
    }();
    return path;
}

void exercise(tsr_video* video, int32_t kind, const char* thresholdsFile) {
    tsr_video_info info{};
    int64_t inFile = 0, inSidecar = 0;
    if (tsr_video_get_info(video, &info) != TSR_OK || tsr_video_get_field_counts(video, &inFile, &inSidecar) != TSR_OK)
        return;
    tsr_decoder* decoder = nullptr;
    if (tsr_decoder_create(video, kind, &decoder) == TSR_OK) {
        tsr_decoder_set_option_i32(decoder, "thread_count", 1);
        if (thresholdsFile) tsr_decoder_set_option_str(decoder, "transform_thresholds_file", thresholdsFile);
        if (tsr_decoder_commit(decoder) == TSR_OK && info.frame_count > 0) {
            tsr_frame* frame = nullptr;
            tsr_decode_frame(decoder, 0, &frame);
            tsr_frame_free(frame);
            tsr_dropout_span* spans = nullptr;
            int64_t count = 0;
            tsr_decoder_get_dropout_spans(decoder, info.frame_count - 1, TSR_DROPOUT_DETECT_OVERCORRECT, &spans, &count);
            tsr_dropout_spans_free(spans);
        }
    }
    tsr_decoder_free(decoder);
}

}  // namespace tsr::fuzz
