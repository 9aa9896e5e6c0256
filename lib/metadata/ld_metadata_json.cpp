#include "metadata/ld_metadata_json.h"

#include "api/log.h"

namespace tsr::metadata {

bool LdDecodeMetaData::readJsonImpl(const std::string& path) {
    log::fail() << "Opening JSON input file failed:" << path;
    return false;
}

}  // namespace tsr::metadata
