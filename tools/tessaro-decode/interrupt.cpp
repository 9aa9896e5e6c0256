#include "interrupt.h"

#include <csignal>

namespace tsr::cli {

namespace {

std::atomic<uint8_t>* gCancel = nullptr;
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int) {
    gInterrupted = 1;
    if (gCancel) gCancel->store(1);
}

}  // namespace

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void cancelOnInterrupt(std::atomic<uint8_t>& cancel) {
    static_assert(std::atomic<uint8_t>::is_always_lock_free, "a signal handler stores the cancel flag");
    gCancel = &cancel;
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return gInterrupted != 0; }

}  // namespace tsr::cli
