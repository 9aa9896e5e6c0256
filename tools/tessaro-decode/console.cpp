/*
 * Writes messages, library log lines and progress to standard error under one mutex, remembering
 * whether an unfinished progress line must be cleared or ended first.
 */
#include "console.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "tessaro/tessaro.h"

namespace tsr::cli::console {

namespace {

std::mutex gMutex;
bool gStatusOpen = false;  // an in-place progress line is on screen

// The caller must hold gMutex. Erasing to the end of the line keeps a long progress line from
// showing behind a shorter message.
void clearStatusLocked() {
    if (gStatusOpen) std::fputs("\r\033[K", stderr);
    gStatusOpen = false;
}

// Takes no lock itself: message locks gMutex, which is not recursive.
void libraryLog(tsr_log_level level, uint32_t flags, const char* text, void*) {
    if (level == TSR_LOG_ERROR && (flags & TSR_LOG_FLAG_LAST_ERROR)) return;
    const char* kind = level >= TSR_LOG_ERROR ? "error: " : level == TSR_LOG_WARN ? "warning: " : "";
    message(std::string(kind) + text);
}

}  // namespace

void message(std::string_view text) {
    std::lock_guard lock(gMutex);
    clearStatusLocked();
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "tessaro-decode: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void status(std::string_view text, bool inPlace) {
    std::lock_guard lock(gMutex);
    if (inPlace) {
        std::fprintf(stderr, "\r%.*s\033[K", static_cast<int>(text.size()), text.data());
        gStatusOpen = true;
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::fflush(stderr);
}

void endStatus() {
    std::lock_guard lock(gMutex);
    if (gStatusOpen) std::fputc('\n', stderr);
    gStatusOpen = false;
    std::fflush(stderr);
}

void routeLibraryLog(bool quiet, bool verbose) {
    // quiet wins when both are set.
    tsr_set_log_level(quiet ? TSR_LOG_ERROR : verbose ? TSR_LOG_INFO : TSR_LOG_WARN);
    tsr_set_log_callback(libraryLog, nullptr);
}

}  // namespace tsr::cli::console
