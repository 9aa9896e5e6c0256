#pragma once
#include <string>

#include "base/guard.h"
#include "metadata/read_cancel.h"

namespace tsr::api {

// An open that failed while the caller's cancel flag was raised was cancelled, whichever step
// noticed the flag and however it worded that.
inline tsr_status cancelledOr(const std::string& label, tsr_status status) {
    if (status == TSR_OK || !metadata::readCancelRequested()) return status;
    return tsr::detail::set_error(TSR_E_CANCELLED, label + ": cancelled");
}

}  // namespace tsr::api
