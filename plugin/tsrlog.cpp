#include "tsrlog.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "tessaro/tessaro.h"

namespace tsrlog {
namespace {

struct Destination {
    VSCore* core;
    const VSAPI* api;
};

std::mutex destinationsMutex;
std::vector<Destination> destinations;

// Serialises installing and removing the library callback, so that an attach racing a detach
// never leaves the callback removed while a destination exists.
std::mutex callbackMutex;
bool callbackInstalled = false;

void sink(tsr_log_level level, uint32_t flags, const char* message, void*) {
    // A failure line is also the thread's last error: the failing call reports it instead.
    if (flags & TSR_LOG_FLAG_LAST_ERROR) return;
    std::lock_guard lock(destinationsMutex);
    if (destinations.empty()) return;
    const Destination& last = destinations.back();
    last.api->logMessage(std::min(static_cast<int>(level), static_cast<int>(mtCritical)), message, last.core);
}

// Runs outside destinationsMutex: installing waits for running sinks, which take that mutex.
void syncCallback() {
    std::lock_guard lock(callbackMutex);
    bool wanted;
    {
        std::lock_guard listLock(destinationsMutex);
        wanted = !destinations.empty();
    }
    if (wanted == callbackInstalled) return;
    tsr_set_log_callback(wanted ? sink : nullptr, nullptr);
    callbackInstalled = wanted;
}

}  // namespace

void attach(VSCore* core, const VSAPI* api) {
    bool wasEmpty;
    {
        std::lock_guard lock(destinationsMutex);
        wasEmpty = destinations.empty();
        destinations.push_back({core, api});
    }
    if (wasEmpty) syncCallback();
}

void detach(VSCore* core) {
    bool nowEmpty;
    {
        std::lock_guard lock(destinationsMutex);
        const auto it = std::find_if(destinations.begin(), destinations.end(),
                                     [core](const Destination& d) { return d.core == core; });
        if (it == destinations.end()) return;
        destinations.erase(it);
        nowEmpty = destinations.empty();
    }
    if (nowEmpty) syncCallback();
}

void warn(const std::string& message) {
    std::lock_guard lock(destinationsMutex);
    if (destinations.empty()) return;
    destinations.back().api->logMessage(mtWarning, message.c_str(), destinations.back().core);
}

void setLevel(int level) { tsr_set_log_level(level); }

}  // namespace tsrlog
