#pragma once
#include <string>

// The per-thread last error behind tsr_last_error.
namespace tsr::detail {

void set_last_error(std::string text);
const std::string& get_last_error();
void clear_last_error();
// The thread's last error if an inner step recorded one, else the fallback.
std::string detail_or(const std::string& fallback);

}  // namespace tsr::detail
