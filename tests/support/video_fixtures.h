#pragma once
#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/core.h"
#include "tessaro/tessaro.h"

// Small capture files made inside a test: raw sample files, TBC JSON sidecars and CVBS sidecars.
namespace tsr::test {

struct VideoDeleter {
    void operator()(tsr_video* video) const { tsr_video_free(video); }
};
using VideoPtr = std::unique_ptr<tsr_video, VideoDeleter>;

// Little-endian 16-bit words, as every capture stores them.
inline void writeSamples(const std::filesystem::path& path, const std::vector<uint16_t>& samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(uint16_t)));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The geometry a TBC sidecar declares; the defaults are a subcarrier-locked PAL capture.
struct TbcGeometry {
    std::string system = "PAL";
    int32_t fieldWidth = 1135;
    int32_t fieldHeight = 313;
    int32_t fields = 4;
    int32_t burstStart = 98;
    int32_t burstEnd = 138;
    int32_t activeStart = 185;
    int32_t activeEnd = 1107;
    int32_t black = 16384;
    int32_t white = 54016;
    double sampleRate = 17734475.0;
    bool widescreen = false;
};

inline std::string tbcJson(const TbcGeometry& g) {
    std::ostringstream json;
    json << "{\"videoParameters\":{\"system\":\"" << g.system << "\",\"numberOfSequentialFields\":" << g.fields
         << ",\"isSubcarrierLocked\":true,\"isWidescreen\":" << (g.widescreen ? "true" : "false")
         << ",\"colourBurstStart\":" << g.burstStart << ",\"colourBurstEnd\":" << g.burstEnd
         << ",\"activeVideoStart\":" << g.activeStart << ",\"activeVideoEnd\":" << g.activeEnd
         << ",\"white16bIre\":" << g.white << ",\"black16bIre\":" << g.black << ",\"fieldWidth\":" << g.fieldWidth
         << ",\"fieldHeight\":" << g.fieldHeight << ",\"sampleRate\":" << g.sampleRate << "},\"fields\":[";
    for (int32_t i = 0; i < g.fields; ++i)
        json << (i ? "," : "") << "{\"seqNo\":" << i + 1 << ",\"isFirstField\":" << (i % 2 == 0 ? "true" : "false")
             << "}";
    json << "]}";
    return json.str();
}

// A TBC file of blanking-level fields and its JSON sidecar (path + ".json").
inline void writeTbcCapture(const std::filesystem::path& path, const TbcGeometry& g, int32_t fieldsInFile = -1) {
    const int32_t fields = fieldsInFile < 0 ? g.fields : fieldsInFile;
    writeSamples(path, std::vector<uint16_t>(static_cast<size_t>(g.fieldWidth) * g.fieldHeight * fields,
                                             static_cast<uint16_t>(g.black)));
    writeText(path.string() + ".json", tbcJson(g));
}

// The declarations of a CVBS sidecar (.meta).
struct CvbsSidecar {
    std::string preset = "PAL";
    std::string encoding = "CVBS_U16_4FSC";
    std::string signalState = "STANDARD_TBC_LOCKED";
    std::string signalType = "composite";
    std::optional<int64_t> frames;
    std::optional<int32_t> blackLevel;
    int userVersion = 7;
};

inline void writeCvbsSidecar(const std::filesystem::path& path, const CvbsSidecar& s) {
    sqlite3* db = nullptr;
    sqlite3_open(path.string().c_str(), &db);
    const std::string schema =
        "PRAGMA user_version = " + std::to_string(s.userVersion) +
        ";CREATE TABLE cvbs_file (preset TEXT, sample_encoding_preset TEXT, signal_state_preset TEXT,"
        " signal_type TEXT, decoder TEXT, git_branch TEXT, git_commit TEXT, number_of_sequential_frames INTEGER,"
        " black_level INTEGER, has_nonstandard_values INTEGER, capture_notes TEXT);";
    sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO cvbs_file (preset, sample_encoding_preset, signal_state_preset, signal_type,"
                       " decoder, number_of_sequential_frames, black_level) VALUES (?, ?, ?, ?, 'test', ?, ?)",
                       -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, s.preset.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, s.encoding.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, s.signalState.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, s.signalType.c_str(), -1, SQLITE_TRANSIENT);
    if (s.frames) sqlite3_bind_int64(insert, 5, *s.frames);
    if (s.blackLevel) sqlite3_bind_int(insert, 6, *s.blackLevel);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// A sine of `frequency` Hz sampled at `sampleRate`, starting at sample `start` of a row, added
// into `row[start, end)`.
inline void addTone(uint16_t* row, int32_t start, int32_t end, double frequency, double sampleRate,
                    double amplitude) {
    const double pi = std::acos(-1.0);
    for (int32_t i = start; i < end; ++i)
        row[i] = static_cast<uint16_t>(row[i] + amplitude * std::sin(2.0 * pi * frequency * (i - start) / sampleRate));
}

// A small capture: fields of 16 samples × 5 lines (frame of 9 rows), active samples 2 .. 11 and
// frame lines 1 .. 7, black at 1000 and white 56064 above it, so that 16-bit luma is
// 4096 + (Y − black) exactly.
inline metadata::VideoParameters smallVideoParameters(metadata::VideoSystem system = metadata::VideoSystem::NTSC) {
    metadata::VideoParameters p;
    p.system = system;
    p.fieldWidth = 16;
    p.fieldHeight = 5;
    p.activeVideoStart = 2;
    p.activeVideoEnd = 12;
    p.firstActiveFrameLine = 1;
    p.lastActiveFrameLine = 7;
    p.black16bIre = 1000;
    p.white16bIre = 57064;
    p.blanking16bIre = 1000;
    p.isValid = true;
    return p;
}

// FNV-1a over the bytes of a buffer: golden values catch any change of output.
template <typename T>
uint64_t checksum(const std::vector<T>& values) {
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(T); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace tsr::test
