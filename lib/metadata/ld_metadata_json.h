#pragma once
#include <string>

#include "metadata/core.h"

namespace tsr::metadata {

// Writes the model to a JSON sidecar at path; false with the reason as the thread's last error.
bool writeLdMetadataJson(const LdDecodeMetaData& metaData, const std::string& path);

}  // namespace tsr::metadata
