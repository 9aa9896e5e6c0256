#pragma once
#include <string>

namespace tsr::cli {

// The --help text.
std::string usage();

}  // namespace tsr::cli
