/*
 * Picks the metadata file of a capture by probing for candidates on disk, without opening or
 * parsing them.
 */
#include "capture/video_sidecar.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tsr::capture {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The suffix matches in any letter case, but the replacement is lower case: cap.TBCY gives
// cap.tbc. Other paths come back unchanged.
std::string metadataBase(const std::string& capturePath) {
    if (capturePath.size() <= 5) return capturePath;
    std::string tail = capturePath.substr(capturePath.size() - 5);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail != ".tbcy" && tail != ".tbcc") return capturePath;
    return capturePath.substr(0, capturePath.size() - 5) + ".tbc";
}

}  // namespace

bool pathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string defaultMetaPath(const std::string& capturePath) {
    return std::filesystem::path(capturePath).replace_extension(".meta").string();
}

SidecarFlavour resolveSidecarFlavour(const std::string& capturePath, const char* sidecar) {
    // An explicit sidecar is returned even when it is missing, with exists false, so the search
    // below never replaces it. Only a lower-case ".meta" ending marks it as a raw-capture sidecar.
    if (sidecar) return {sidecar, endsWith(sidecar, ".meta"), pathExists(sidecar)};
    const std::string base = metadataBase(capturePath);
    // For cap.tbcy the probes are cap.tbc.db, cap.tbc.json and then cap.meta.
    for (const std::string& candidate : {base + ".db", base + ".json"})
        if (pathExists(candidate)) return {candidate, false, true};
    const std::string meta = defaultMetaPath(capturePath);
    if (pathExists(meta)) return {meta, true, true};
    return {};
}

}  // namespace tsr::capture
