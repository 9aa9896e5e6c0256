/*
 * Turns stop signals into a flag and a cancel request by blocking them and waiting for them on a
 * dedicated thread.
 */
#include "interrupt.h"

#include <pthread.h>

#include <csignal>
#include <thread>

#include "console.h"

namespace tsr::cli {

namespace {

std::atomic<bool> gInterrupted{false};

}  // namespace

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void cancelOnInterrupt(std::atomic<uint8_t>& cancel) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Threads started later, the library's workers among them, inherit the blocked set.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // The thread is detached and keeps a reference to cancel, which must therefore outlive it.
    std::thread([&cancel, stops] {
        int signal = 0;
        sigwait(&stops, &signal);
        gInterrupted = true;
        cancel.store(1);
        console::message("stopping after the frames in progress (interrupt again to stop at once)");
        sigwait(&stops, &signal);
        // Raising the signal with its default action restored and unblocked ends the process as
        // killed by that signal.
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        raise(signal);
    }).detach();
}

bool interrupted() { return gInterrupted; }

}  // namespace tsr::cli
