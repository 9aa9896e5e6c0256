/*
 * Keeps the last error text separately for each thread, so a failure recorded on one is not seen
 * from another.
 */
#include "base/error_state.h"

namespace tsr::detail {
namespace {
thread_local std::string lastError;
}

void set_last_error(std::string text) { lastError = std::move(text); }
const std::string& get_last_error() { return lastError; }
void clear_last_error() { lastError.clear(); }

std::string detail_or(const std::string& fallback) {
    return lastError.empty() ? fallback : lastError;
}

}  // namespace tsr::detail
