#pragma once
#include <new>
#include <stdexcept>

#include "api/video_error.h"

namespace tsr::api {

// Runs a step that reads a capture. The readers report a file cut short or unreadable by
// throwing; that becomes TSR_E_IO with the reader's own text, so no exception reaches a C caller.
template <typename Body>
tsr_status readCapture(Body&& body) {
    try {
        body();
        return TSR_OK;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return set_error(TSR_E_IO, e.what());
    }
}

}  // namespace tsr::api
