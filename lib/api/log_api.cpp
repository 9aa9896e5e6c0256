#include "base/log.h"

extern "C" {

void tsr_set_log_callback(tsr_log_callback callback, void* user_data) {
    tsr::log::setSink(callback, user_data);
}

void tsr_log_to_stderr(void) { tsr::log::installStderrSink(); }
void tsr_set_log_level(int level) { tsr::log::setMinLevel(level); }
int tsr_get_log_level(void) { return tsr::log::minLevel(); }
int tsr_log_is_enabled(int level) { return tsr::log::isEnabled(level) ? 1 : 0; }

const char* tsr_log_level_str(int level) {
    switch (level) {
        case TSR_LOG_DEBUG: return "DEBUG";
        case TSR_LOG_INFO: return "INFO";
        case TSR_LOG_WARN: return "WARN";
        case TSR_LOG_ERROR: return "ERROR";
        case TSR_LOG_OFF: return "OFF";
        default: return "UNKNOWN";
    }
}

}  // extern "C"
