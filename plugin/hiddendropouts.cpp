/*
 * Finds captures whose .db sidecar hides dropout data and warns about them on the host log. A path
 * is flagged only when both PATH.db and PATH.json exist and a raw byte search of the .db finds no
 * dropout table name. The database is not parsed, so no database library is needed.
 */
#include "hiddendropouts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kDropoutTable = "drop_outs";

// Whether the file holds the text; nothing when it cannot be read.
std::optional<bool> fileContains(const std::string& path, std::string_view needle) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Each block keeps the previous block's last bytes in front, so a match across blocks is found.
    constexpr size_t kBlock = 1 << 20;
    // One less than the nine characters of kDropoutTable. A match cut by a block's end has at most
    // eight bytes in that block, so these are enough; a longer needle needs a larger overlap.
    constexpr size_t kOverlap = 8;
    std::string buffer(kOverlap + kBlock, '\0');
    size_t kept = 0;
    while (file) {
        file.read(buffer.data() + kept, kBlock);
        const size_t got = static_cast<size_t>(file.gcount());
        // The last short read sets the stream's fail state, yet its bytes are still searched below
        // before the loop ends.
        if (got == 0) break;
        const std::string_view window(buffer.data(), kept + got);
        if (window.find(needle) != std::string_view::npos) return true;
        kept = std::min(kOverlap, window.size());
        std::memmove(buffer.data(), window.data() + window.size() - kept, kept);
    }
    if (file.bad()) return std::nullopt;
    return false;
}

}  // namespace

bool sidecarOmitsDropouts(const std::string& path) {
    const std::string db = path + ".db";
    std::error_code error;
    if (!std::filesystem::exists(db, error) || !std::filesystem::exists(path + ".json", error)) return false;
    const std::optional<bool> found = fileContains(db, kDropoutTable);
    return found.has_value() && !*found;
}

void warnIfDropoutsHidden(const std::vector<std::string>& paths, VSCore* core, const VSAPI* api) {
    for (const std::string& path : paths) {
        if (!sidecarOmitsDropouts(path)) continue;
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string message =
            "decode_4fsc_video: " + name + ".db has no dropout metadata and takes precedence over " + name +
            ".json, which does. No dropout will be corrected or reported for this source. The .db was written by "
            "kivrel 0.2.3 or earlier and nothing needs it now: move or delete it to decode from the .json.";
        api->logMessage(mtWarning, message.c_str(), core);
    }
}
