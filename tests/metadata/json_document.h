#pragma once
#include <string>

#include "metadata/core.h"
#include "tessaro/tessaro.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace tsr::test {

struct LoadResult {
    bool ok;
    std::string lastError;
    metadata::LdDecodeMetaData model;
};

// Loads a JSON document from a scratch file through the ordinary entry point.
inline LoadResult loadJson(const std::string& text) {
    TempDir dir;
    const auto path = dir / "capture.tbc.json";
    writeText(path, text);
    LoadResult result{false, {}, {}};
    tsr_clear_last_error();
    result.ok = result.model.read(path.string());
    result.lastError = tsr_last_error();
    return result;
}

// The smallest valid document: the given video parameter members and field objects.
inline std::string document(const std::string& videoMembers, const std::string& fields,
                            int fieldCount) {
    return "{\"videoParameters\":{\"numberOfSequentialFields\":" + std::to_string(fieldCount) +
           (videoMembers.empty() ? "" : "," + videoMembers) + "},\"fields\":[" + fields + "]}";
}

}  // namespace tsr::test
