/*
 * Writes a generated capture to disk as raw sample files with a metadata sidecar, and on request
 * the undamaged picture as well. writeCapture picks one of two layouts by whether the capture has
 * a CVBS encoding: TBC samples with JSON and/or SQLite metadata, or encoded samples with a .meta
 * file. Both go through writeRaw for their samples and write the sidecar last. Each step runs only
 * if the one before it succeeded.
 */
#include <bit>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "metadata/ld_metadata_json.h"
#include "synth/cvbs_samples.h"
#include "synth/cvbs_sidecar.h"
#include "synth/standard_timing.h"
#include "synth/synth.h"

namespace tsr::synth {
namespace {

// Samples and truth values are written in the machine's order, which must be little-endian.
static_assert(std::endian::native == std::endian::little);

template <typename T>
bool writeRaw(const std::string& path, const std::vector<T>& values) {
    // Truncating matters when a shorter capture replaces a longer one, since old samples would
    // otherwise remain at the end.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
    // Closing before the test flushes the buffer, so a disk that fills up at the last moment still
    // counts as a failure.
    out.close();
    if (!out) log::fail() << "tessaro-synth: could not write" << path;
    return static_cast<bool>(out);
}

// Replaces the file: the SQLite writer would otherwise update an existing database in place.
void removeOld(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool writeTbc(const Capture& capture, const std::string& base, SidecarFormat sidecar) {
    if (!writeRaw(base + ".tbc", capture.samples)) return false;
    if (capture.options.yc && !writeRaw(base + "_chroma.tbc", capture.chroma)) return false;
    const std::string json = base + ".tbc.json", db = base + ".tbc.db";
    // Testing for the format that is not wanted lets Both pass this check and the one below.
    if (sidecar != SidecarFormat::Db) {
        removeOld(json);
        if (!metadata::writeLdMetadataJson(capture.metadata, json)) return false;
    }
    if (sidecar != SidecarFormat::Json) {
        removeOld(db);
        if (!capture.metadata.write(db)) return false;
    }
    return true;
}

// capture.options.cvbsEncoding must be set, as it is dereferenced without a check; writeCapture
// comes here only when it is.
bool writeCvbs(const Capture& capture, const std::string& base) {
    const format::SampleEncoding encoding = *capture.options.cvbsEncoding;
    const int32_t blanking10b = timingFor(capture.options.standard).preset->levels10b.blanking;
    if (!writeRaw(base + ".cvbs", encodeComposite(encoding, capture.samples, blanking10b))) return false;
    if (capture.options.yc && !writeRaw(base + "_chroma.cvbs", encodeChroma(encoding, capture.chroma, blanking10b)))
        return false;
    return writeCvbsSidecar(capture, base + ".meta");
}

}  // namespace

bool writeCapture(const Capture& capture, const std::string& base, SidecarFormat sidecar,
                  const std::string& truthPath) {
    // This is tested before anything is written, so a refused request leaves existing files
    // untouched.
    if (!truthPath.empty() && !capture.options.keepTruth) {
        log::fail() << "tessaro-synth: the capture was generated without its truth";
        return false;
    }
    const bool written = capture.options.cvbsEncoding ? writeCvbs(capture, base) : writeTbc(capture, base, sidecar);
    return written && (truthPath.empty() || writeRaw(truthPath, capture.truth));
}

}  // namespace tsr::synth
