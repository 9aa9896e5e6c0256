/*
 * Turns status codes into their names and gives C callers access to the stored error text.
 */
#include <cstring>

#include "base/error_state.h"
#include "tessaro/tessaro.h"

extern "C" {

const char* tsr_status_str(tsr_status status) {
    // Indexed by status value, so the order must match the enum, starting at 0 for TSR_OK.
    static const char* const names[] = {
        "TSR_OK",
        "TSR_E_INVALID_ARG",
        "TSR_E_FILE_NOT_FOUND",
        "TSR_E_IO",
        "TSR_E_FORMAT_UNSUPPORTED",
        "TSR_E_METADATA_MISSING",
        "TSR_E_METADATA_CORRUPT",
        "TSR_E_PRESET_UNKNOWN",
        "TSR_E_DECODER_UNKNOWN",
        "TSR_E_DECODER_INCOMPATIBLE",
        "TSR_E_NN_MODEL_LOAD",
        "TSR_E_NN_BACKEND_UNAVAILABLE",
        "TSR_E_NN_INFERENCE",
        "TSR_E_OUT_OF_RANGE",
        "TSR_E_CANCELLED",
        "TSR_E_INTERNAL",
        "TSR_E_OOM",
        "TSR_E_UNSUPPORTED",
    };
    // A C caller may pass any int; reading it as the enum would be undefined for values outside it.
    static_assert(sizeof(tsr_status) == sizeof(int));
    int index = 0;
    std::memcpy(&index, &status, sizeof index);
    // With 18 names, 17 gives TSR_E_UNSUPPORTED, while 18 or -1 gives the fallback.
    if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "TSR_E_UNKNOWN";
    return names[index];
}

// The pointer refers to the library's own string, so copy the text before a later call changes it.
const char* tsr_last_error(void) { return tsr::detail::get_last_error().c_str(); }
void tsr_clear_last_error(void) { tsr::detail::clear_last_error(); }

}  // extern "C"
