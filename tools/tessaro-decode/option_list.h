#pragma once
#include <cstdint>
#include <string>

namespace tsr::cli {

// --options KIND: every option the decoder takes, with its type, default and accepted values, as
// the library's own table gives them.
std::string optionList(int32_t kind);

}  // namespace tsr::cli
