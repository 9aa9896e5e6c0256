#include "fuzz_targets.h"

#include <algorithm>
#include <vector>

#include "fuzz_workspace.h"

namespace tsr::fuzz {
namespace {

// Opens `capture` with the input written as its sidecar at `sidecarName`.
void openWithSidecar(const std::string& capture, const char* sidecarName, const uint8_t* data, size_t size) {
    const std::string sidecar = (workspace() / sidecarName).string();
    writeFile(sidecar, data, size);
    tsr_video* video = nullptr;
    if (tsr_video_open_composite(capture.c_str(), sidecar.c_str(), nullptr, &video) == TSR_OK)
        exercise(video, decodeThisInput(data, size));
    tsr_video_free(video);
}

}  // namespace

void jsonSidecar(const uint8_t* data, size_t size) { openWithSidecar(palTbc(), "cap.tbc.json", data, size); }

void sqliteSidecar(const uint8_t* data, size_t size) { openWithSidecar(palTbc(), "cap.tbc.db", data, size); }

void metaSidecar(const uint8_t* data, size_t size) { openWithSidecar(palCvbs(), "cap.meta", data, size); }

// Byte 0 picks the standard, byte 1 the encoding and signal state, byte 2 the layout and flags;
// the rest is a pattern of samples repeated over a frame, since a file shorter than a field
// is refused before any sample is read.
void cvbsSamples(const uint8_t* data, size_t size) {
    if (size < 5) return;
    static constexpr int32_t kStandards[] = {TSR_STD_PAL, TSR_STD_NTSC, TSR_STD_PAL_M, TSR_STD_SECAM};
    tsr_video_params params{};
    params.standard = kStandards[data[0] % 4];
    params.encoding = 1 + data[1] % 6;
    params.signal_state = 1 + (data[1] / 6) % 6;
    params.frame_layout = data[2] % 3;
    params.subcarrier_locked = (data[2] >> 2) & 1;
    params.second_field_first = (data[2] >> 3) & 1;
    const size_t patternBytes = size - 3;
    constexpr size_t kFileBytes = 2 * 1135 * 313 * 2;  // one PAL frame of field rasters
    std::vector<uint8_t> file(kFileBytes);
    for (size_t i = 0; i < file.size(); ++i) file[i] = data[3 + i % patternBytes];
    const std::string path = (workspace() / "samples.cvbs").string();
    writeFile(path, file.data(), file.size());
    tsr_video* video = nullptr;
    if (tsr_video_open_composite(path.c_str(), nullptr, &params, &video) == TSR_OK)
        exercise(video, decodeThisInput(data, size));
    tsr_video_free(video);
}

void thresholdsFile(const uint8_t* data, size_t size) {
    const std::string path = (workspace() / "thresholds.txt").string();
    writeFile(path, data, size);
    tsr_video* video = nullptr;
    if (tsr_video_open_composite(palTbcWithSidecar().c_str(), nullptr, nullptr, &video) == TSR_OK)
        exercise(video, decodeThisInput(data, size), size % 2 ? TSR_DEC_TRANSFORM3D : TSR_DEC_TRANSFORM2D,
                 path.c_str());
    tsr_video_free(video);
}

Target findTarget(std::string_view name) {
    static constexpr std::pair<std::string_view, Target> kTargets[] = {
        {"json_sidecar", jsonSidecar}, {"sqlite_sidecar", sqliteSidecar}, {"meta_sidecar", metaSidecar},
        {"cvbs_samples", cvbsSamples}, {"thresholds_file", thresholdsFile},
    };
    for (const auto& [targetName, target] : kTargets)
        if (targetName == name) return target;
    return nullptr;
}

}  // namespace tsr::fuzz
