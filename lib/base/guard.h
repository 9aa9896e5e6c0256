#pragma once
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/error_state.h"
#include "tessaro/tessaro.h"

namespace tsr::detail {

// Records the text as the thread's last error and hands the status back, for `return`.
inline tsr_status set_error(tsr_status status, std::string text) {
    set_last_error(std::move(text));
    return status;
}

// Runs an entry point's body so that no exception crosses the C boundary.
template <typename Body>
tsr_status guarded(const std::string& label, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return set_error(TSR_E_OOM, label + ": out of memory");
    } catch (const std::exception& e) {
        return set_error(TSR_E_INTERNAL, label + ": " + e.what());
    } catch (...) {
        return set_error(TSR_E_INTERNAL, label + ": unknown exception");
    }
}

}  // namespace tsr::detail
