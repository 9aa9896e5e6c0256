#pragma once
#include <new>
#include <stdexcept>
#include <string>

#include "base/guard.h"

namespace tsr::detail {

// Runs an inner step that reports failure by throwing: the prefix and the exception's text
// become the last error, with the given status, so that no exception reaches a C caller. Memory
// exhaustion passes on to the entry point's guard.
template <typename Body>
tsr_status runStep(tsr_status status, const std::string& prefix, Body&& body) {
    try {
        body();
        return TSR_OK;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return set_error(status, prefix + e.what());
    }
}

// The readers report a capture cut short or unreadable by throwing their own text.
template <typename Body>
tsr_status readCapture(Body&& body) {
    return runStep(TSR_E_IO, "", body);
}

}  // namespace tsr::detail
