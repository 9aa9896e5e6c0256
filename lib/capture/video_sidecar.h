#pragma once
#include <string>

// Where the metadata of a capture is found.
namespace tsr::capture {

struct SidecarFlavour {
    std::string path;     // empty when nothing was found
    bool isCvbs = false;  // a raw-capture sidecar (.meta) rather than TBC metadata
    bool exists = false;
};

// The capture path with its last extension replaced by ".meta": cap.cvbs and cap.tbc give cap.meta.
std::string defaultMetaPath(const std::string& capturePath);

// An explicit sidecar wins; otherwise base.db, base.json and the .meta path are tried in that
// order, where base is the capture path with a luma or chroma ".tbcy"/".tbcc" turned into ".tbc".
SidecarFlavour resolveSidecarFlavour(const std::string& capturePath, const char* sidecar);

// Any kind of file system entry (a link counts by what it points to).
bool pathExists(const std::string& path);

}  // namespace tsr::capture
